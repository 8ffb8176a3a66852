// lexvocab: keeps the vocabulary word files of LEXORIAN.

#include <unistd.h>

#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "program_state.h"
#include "posix_tty.h"
#include "runtime.h"
#include "signals.h"
#include "tty_device.h"
#include "workflows.h"

int main(int argc, char** argv) {
  if (const auto status = answer_command_line(argc, argv)) return *status;
  // Refused before the terminal is touched at all.
  if (const auto refusal = terminal_refusal()) {
    std::fprintf(stderr, "lexvocab: %.*s\n", static_cast<int>(refusal->size()), refusal->data());
    return 1;
  }
  install_signal_handlers();
  const bool utf8 = terminal_is_utf8();
  TtyDevice terminal(STDIN_FILENO, STDOUT_FILENO, utf8);
  F.use_utf8_names(utf8);  // names reach the file system as the terminal spells them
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
