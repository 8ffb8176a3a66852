/*
 * Refuses an unsuitable terminal, or else sets up signals, device and console in that order, runs
 * the program on them and turns its end into an exit status.
 */
#include "terminal.h"

#include <unistd.h>

#include <cstdio>

#include "console.h"
#include "environment.h"
#include "runtime.h"
#include "signals.h"
#include "tty_device.h"

int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal)) {
  // Refused before the terminal is touched at all.
  if (const auto refusal = terminal_refusal()) {
    std::fprintf(stderr, "lexvocab: %.*s\n", static_cast<int>(refusal->size()), refusal->data());
    return 1;
  }
  install_signal_handlers();
  const TerminalTraits traits{terminal_is_utf8()};
  TtyDevice terminal(STDIN_FILENO, STDOUT_FILENO, traits.utf8);
  prepare(traits);
  if (!terminal.start()) {
    std::fprintf(stderr, "lexvocab: the terminal refused raw mode\n");
    return 1;
  }
  // The console keeps a pointer to this local device, so the program has to run within this
  // function.
  ASSIGNCRT(terminal);
  try {
    program();
    program_end(0);
  } catch (const ProgramEnd& end) {
    return end.exit_status;
  }
}
