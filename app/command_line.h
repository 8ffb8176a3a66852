#pragma once
// The command line. The program takes no arguments; --help and --version
// answer and end, with or without a terminal, and anything else is refused
// before the terminal is touched.

#include <optional>

// The exit status when the command line ends the program here (after the
// help or the version on standard output, or a refusal on standard error),
// or nothing when the program is to run.
std::optional<int> answer_command_line(int argc, const char* const* argv);
