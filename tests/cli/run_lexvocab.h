#pragma once
// The real lexvocab binary run as a script runs it: arguments, bytes on
// standard input, and standard output and error caught whole, with no
// terminal unless a test asks for one on standard input.

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Invocation {
  std::vector<std::string> args;  // after the program's name
  std::string input;              // all of standard input
  // ClosedPipe: a pipe whose reader has already gone, as `| true` leaves it.
  enum class Output { Caught, Closed, DevFull, ClosedPipe } output = Output::Caught;
  bool input_closed = false;  // standard input closed at the start (`input` unused)
  std::string input_file;     // standard input opened on this file instead (`input` unused)
  bool error_closed = false;  // standard error closed at the start (`err` stays empty)
  bool utf8 = true;           // LANG=C.UTF-8, else LANG=C
  // Standard input is a pseudo-terminal (the bytes of `input` are typed
  // into it, then Ctrl-D): the program must leave it alone.
  bool terminal_input = false;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ at its default
  // Runs as nobody where the test runs as root, so permissions count.
  bool as_nobody = false;
  std::filesystem::path binary = LEXVOCAB_BINARY;  // the build's, unless a test moves it
  // Set on top of the usual environment (PATH, LANG and TERM).
  std::vector<std::pair<std::string, std::string>> env;
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  std::string terminal;  // what reached the terminal's side (terminal_input)
  bool terminal_modes_kept = true;
};

// Runs lexvocab in `dir` and waits for its end (a test that hangs fails by
// ctest's time limit, never by a guess here).
Outcome run_lexvocab(const std::filesystem::path& dir, const Invocation& how);
