#include <cstdio>

#include "standard_error.h"

// Windows has no signal for a pipe whose reader is gone nor a file-size
// limit: such a write only fails.
void write_to_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
