#include "terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "environment.h"
#include "locale_charset.h"
#include "program_run.h"
#include "signals.h"
#include "tty_device.h"

namespace {

constinit const FileStepHooks kFileSteps{console_file_step::show_screen, console_file_step::attend,
                                         console_file_step::attention_pending, remove_at_signal_end};

// The exact failure message stays as it is on standard output, where the
// cursor stands once the console is closed; the plain reason line goes
// beside it, for people and scripts alike.
constexpr EndSteps kEndOnTerminal{[] {
                                    close_console();
                                    restore_signal_handlers();
                                  },
                                  [](const std::string& message) { write_outside_console(message); }};

}  // namespace

int run_on_device(ConsoleDevice& device, void (*program)()) {
  ASSIGNCRT(device);
  return run_to_end(program, kEndOnTerminal);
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
