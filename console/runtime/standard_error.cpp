#include "standard_error.h"

#include <signal.h>

#include <cstdio>

#include "ignored_signal.h"

void write_to_standard_error(std::string_view text) {
  // Ignored, such a write fails with EPIPE or EFBIG instead of ending the
  // process.
  const IgnoredSignal no_pipe(SIGPIPE);
  const IgnoredSignal no_file_size(SIGXFSZ);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
