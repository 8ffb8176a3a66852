#include "terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "environment.h"
#include "runtime.h"
#include "signals.h"
#include "tty_device.h"

namespace {

constinit const FileStepHooks kFileSteps{show_before_file_step, attend_during_file_step, attention_requested,
                                         remove_at_signal_end};

// Standard error may be a pipe whose reader is gone or a full file: the
// exit status is still the failure's number.
void write_reason_line() {
  const std::string reason = failure_reason_line();
  const IgnoredSignal no_pipe(SIGPIPE);
  const IgnoredSignal no_file_size(SIGXFSZ);
  std::fwrite(reason.data(), 1, reason.size(), stderr);
  std::fflush(stderr);
}

// The exact message stays as it is on standard output; the plain reason
// goes beside it, for people and scripts alike.
void write_failure_stop() {
  write_outside_console(failure_message(EXITCODE, *ERRORADDR));
  write_reason_line();
}

}  // namespace

int run_on_device(ConsoleDevice& device, void (*program)()) {
  ASSIGNCRT(device);
  int status = 0;
  try {
    program();
    program_end(0);
  } catch (const ProgramEnd& end) {
    status = end.exit_status;
  }
  close_console();
  restore_signal_handlers();
  if (ERRORADDR) write_failure_stop();
  return status;
}

const FileStepHooks& terminal_file_steps() { return kFileSteps; }

TerminalTraits locale_traits() { return {terminal_is_utf8()}; }

int run_without_terminal(void (*form)()) {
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

int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal)) {
  // Refused before the terminal is touched at all.
  if (const auto refusal = terminal_refusal()) {
    std::fprintf(stderr, "lexvocab: %.*s\n", static_cast<int>(refusal->size()), refusal->data());
    return 1;
  }
  install_signal_handlers();
  const TerminalTraits traits = locale_traits();
  TtyDevice terminal(STDIN_FILENO, STDOUT_FILENO, traits.utf8, console_questions());
  prepare(traits);
  if (!terminal.start()) {
    std::fprintf(stderr, "lexvocab: the terminal refused raw mode\n");
    return 1;
  }
  return run_on_device(terminal, program);
}
