#include "without_terminal.h"

#include <signal.h>

#include "ignored_signal.h"
#include "runtime.h"

int run_without_terminal(const std::function<void()>& form) {
  // A word file's write past the file-size limit fails with its number, as
  // on the screen. Standard output keeps SIGPIPE: a reader that has seen
  // enough (| head) ends the program as it ends any filter.
  const IgnoredSignal no_file_size(SIGXFSZ);
  try {
    form();
    return 0;
  } catch (const ProgramEnd& end) {
    if (ERRORADDR) write_reason_line();
    return end.exit_status;
  }
}
