#pragma once
// The command line. Without arguments the program runs on the terminal;
// --help and --version answer and end, with or without a terminal; --list,
// --add and --make do their work without it; anything else is refused
// before the terminal is touched.

#include <optional>

// The exit status when the command line ends the program here (after the
// help or the version on standard output, a form's work, or a refusal on
// standard error), or nothing when the program is to run on the terminal.
std::optional<int> answer_command_line(int argc, const char* const* argv);
