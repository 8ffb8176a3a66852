#include "terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "environment.h"
#include "locale_charset.h"
#include "runtime.h"
#include "signals.h"
#include "tty_device.h"

namespace {

constinit const FileStepHooks kFileSteps{console_file_step::show_screen, console_file_step::attend,
                                         console_file_step::attention_pending, remove_at_signal_end};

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

int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal)) {
  // Refused before the terminal is touched at all.
  if (const auto refusal = terminal_refusal()) {
    std::fprintf(stderr, "lexvocab: %.*s\n", static_cast<int>(refusal->size()), refusal->data());
    return 1;
  }
  install_signal_handlers();
  const TerminalTraits traits{locale_is_utf8()};
  TtyDevice terminal(STDIN_FILENO, STDOUT_FILENO, traits.utf8, console_questions());
  prepare(traits);
  if (!terminal.start()) {
    std::fprintf(stderr, "lexvocab: the terminal refused raw mode\n");
    return 1;
  }
  return run_on_device(terminal, program);
}
