/*
 * Writes text straight to the descriptor, past stdio's buffer, and turns a failure into a message
 * and status 1, with which BlockOutput ends the program.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interrupted_calls.h"
#include "runtime.h"

namespace {

bool write_all(std::string_view text) {
  while (!text.empty()) {
    // No screen and no handlers: nothing to attend to.
    const ssize_t n =
        until_not_interrupted(FileStepHooks{}, [&] { return write(STDOUT_FILENO, text.data(), text.size()); });
    if (n <= 0) return false;
    // A pipe may take only part, so the loop sends the rest.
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

void BlockOutput::make_room(std::size_t room) {
  flush();
  // The flush left held_ at 0, so only a room beyond the whole buffer, 128 KiB at first, grows it.
  if (room > bytes_.size()) bytes_.resize(room);
}

void BlockOutput::flush() {
  if (print({bytes_.data(), held_}) != 0) program_end(1);
  held_ = 0;
}
