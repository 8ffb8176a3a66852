/*
 * Writes text straight to the descriptor with write(2), bypassing stdio. Callers gather text in a
 * string that put_out sends and empties once it holds 64 KiB, and flush_out at once.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the text; the next pass sends the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int refuse_output() {
  std::fprintf(stderr, "lexvocab: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int print(std::string_view text) { return write_all(text) ? 0 : refuse_output(); }

void put_out(std::string& pending) {
  if (pending.size() >= kBlock) flush_out(pending);
}

void flush_out(std::string& pending) {
  if (print(pending) != 0) program_end(1);
  pending.clear();
}
