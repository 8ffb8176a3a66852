/*
 * Settles the command line before the program proper runs. A lone --help or --version is answered
 * on standard output and gives 0, or 1 when the text could not be written; other arguments are
 * refused on standard error with 1. With no argument the result is empty, which tells the caller
 * to carry on.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kHelp =
    "Usage: lexvocab\n"
    "       lexvocab --help | --version\n"
    "\n"
    "Keeps the vocabulary word files of LEXORIAN: a full-screen program for a\n"
    "terminal of at least 80x25. Its menu:\n"
    "  1.  Make a new file                  a name, then up to 50 words\n"
    "  2.  Add to an existing file          one word at a time, room for 200\n"
    "  3.  Display the contents of a file   eleven words to a page\n"
    "  4.  Quit\n"
    "\n"
    "The name typed, with .dat added, names the word file: without a directory\n"
    "part it is made in and looked for in the current directory. Making a new\n"
    "file over an old one first copies it to words.dat~, or stops, leaving it.\n"
    "\n"
    "Keys: 1-4 at the menu; Y or N at a question; in a typed line Enter ends it,\n"
    "Backspace erases a character, Esc the line, Ctrl-F brings the last line\n"
    "back; in the display any key turns the page and Enter ends it; Ctrl-C\n"
    "stops the program.\n"
    "\n"
    "Exit status: 0 after Quit; 1 when it cannot start (no terminal, TERM unset\n"
    "or dumb, an argument); 255 after Ctrl-C; 2-162 when a file request failed:\n"
    "\"Runtime error NNN\" on standard output, the reason on standard error.\n"
    "\n"
    "See lexvocab(1) for the whole story.\n";

constexpr std::string_view kVersion = "lexvocab " LEXVOCAB_VERSION "\n";

// Standard output may be a closed pipe or a full disk: that is a failure too.
int print(std::string_view text) {
  // stdio may hold the text in its buffer, so a full disk can show up only at the flush. The flush
  // runs even after a short fwrite, and both must succeed for a 0.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  std::fprintf(stderr, "lexvocab: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv) {
  // Also covers an argc of 0, and makes argv[1] below sure to exist.
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") return print(kHelp);
  if (argc == 2 && first == "--version") return print(kVersion);
  // After a lone --help or --version, what follows is what is unexpected.
  const char* unexpected = (first == "--help" || first == "--version") ? argv[2] : argv[1];
  // argc is at least 3 when --help or --version came first, so argv[2] exists: "--help x" and "x
  // --help" both name x.
  std::fprintf(stderr, "lexvocab: unexpected argument '%s' (it takes none; see --help)\n", unexpected);
  return 1;
}
