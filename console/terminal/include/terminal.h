#pragma once
// The one entry that runs the program on the terminal it was started from,
// and the run on any console device that owns the program's end.

#include "device.h"
#include "file_step.h"

// What the terminal is like, for the layers above to follow.
struct TerminalTraits {
  bool utf8;  // its character set is UTF-8, as the locale says
};

// The console's side of a word-file step, for the program to hand to its
// word file: the screen shown, keys and signals attended to (an end by
// Ctrl-Break or a signal may come there), and the file an end by a signal
// removes. Its calls do nothing while the console is not up, as in the
// forms without the screen. Constant-initialised, so a global word file can
// take it during static initialisation.
const FileStepHooks& terminal_file_steps();

// Runs `program` on the terminal of standard input and output, and gives
// the exit status. Before the terminal is touched, a line on standard error
// and 1 when the program cannot run there (no terminal, TERM unset or
// dumb); then the signal handlers go in, `prepare` learns what the terminal
// is like, raw mode starts (1, with a line, when the terminal refuses it)
// and the program runs on it through run_on_device.
int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal));

// Brings the console up on `device`, runs `program` to its end
// (run_to_end: a return is an end with 0), and gives the exit status. The
// end's steps on the terminal: the console is closed (the screen shown, the
// terminal given back), the signal handlers found at start-up are put back,
// and after a failure stop the message goes where the cursor stands and the
// reason line to standard error.
int run_on_device(ConsoleDevice& device, void (*program)());
