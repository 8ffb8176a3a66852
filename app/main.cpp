// lexvocab: keeps the vocabulary word files of LEXORIAN.

#include <unistd.h>

#include <cstdio>

#include "console.h"
#include "posix_tty.h"
#include "runtime.h"
#include "signals.h"
#include "tty_device.h"
#include "workflows.h"

int main() {
  // Refused before the terminal is touched at all.
  if (const auto refusal = terminal_refusal()) {
    std::fprintf(stderr, "lexvocab: %.*s\n", static_cast<int>(refusal->size()), refusal->data());
    return 1;
  }
  install_signal_handlers();
  TtyDevice terminal(STDIN_FILENO, STDOUT_FILENO, terminal_is_utf8());
  if (!terminal.start()) {
    std::fprintf(stderr, "lexvocab: the terminal refused raw mode\n");
    return 1;
  }
  ASSIGNCRT(terminal);
  try {
    START();
  } catch (const ProgramEnd& end) {
    return end.exit_status;
  }
}
