#include "without_terminal.h"

#include <signal.h>

#include <optional>

#include "ignored_signal.h"
#include "program_run.h"

int run_without_terminal(const std::function<void()>& form, ReaderGone reader_gone) {
  // A word file's write past the file-size limit fails with its number, as
  // on the screen.
  const IgnoredSignal no_file_size(SIGXFSZ);
  std::optional<IgnoredSignal> no_pipe;
  if (reader_gone == ReaderGone::FailsTheWrite) no_pipe.emplace(SIGPIPE);
  return run_to_end(form);
}
