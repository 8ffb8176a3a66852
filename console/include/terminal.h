#pragma once
// The one entry that runs the program on the terminal it was started from.

// What the terminal is like, for the layers above to follow.
struct TerminalTraits {
  bool utf8;  // its character set is UTF-8, as the locale says
};

// Runs `program` on the terminal of standard input and output, and gives
// the exit status. Before the terminal is touched, a line on standard error
// and 1 when the program cannot run there (no terminal, TERM unset or
// dumb); then the signal handlers go in, `prepare` learns what the terminal
// is like, raw mode starts (1, with a line, when the terminal refuses it)
// and the console comes up on it. The program ends from within through
// program_end; should it return, that is an end with 0.
int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal));
