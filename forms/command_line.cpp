/*
 * Picks who answers from the argument count and the first argument, and turns the outcome into an
 * exit status or into nothing. The tests run in order: no argument, an exact --help or --version,
 * a word form with whatever follows it, and last the refusal, reached only when no earlier test
 * has returned.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "locale_charset.h"
#include "pc_text.h"
#include "standard_output.h"
#include "word_command.h"

namespace {

// The limits named here (50, 200, 20, 126) are plain text tied to no constant, so changing one in
// the code means changing it here too.
constexpr std::string_view kHelp =
    "Usage: lexvocab\n"
    "       lexvocab --list NAME             NAME's words, one a line, on stdout\n"
    "       lexvocab --add NAME [WORD...]    adds the words, or the lines of stdin\n"
    "       lexvocab --make NAME [WORD...]   makes NAME anew from them, at most 50\n"
    "       lexvocab --edit NAME             edits the words in $VISUAL or $EDITOR\n"
    "       lexvocab --help | --version\n"
    "Keeps the vocabulary word files of LEXORIAN: a full-screen program for a\n"
    "terminal of at least 80x25. Its menu:\n"
    "  1.  Make a new file                  a name, then up to 50 words\n"
    "  2.  Add to an existing file          one word at a time, room for 200\n"
    "  3.  Display the contents of a file   eleven words to a page\n"
    "  4.  Quit\n"
    "NAME, as typed at the prompt, with .dat added, names the word file: in the\n"
    "current directory unless it has a directory part. Making a new file over an\n"
    "old one (or saving an edit) first copies it to words.dat~, or stops and\n"
    "leaves both untouched. The forms cut words as the screen does (20 characters\n"
    "for --make, 126 for --add; UTF-8 on UTF-8 locales): --list w >w.txt exports.\n"
    "Keys: 1-4 at the menu; Y or N at a question; in a typed line Enter ends it,\n"
    "Backspace erases a character, Esc the line, Ctrl-F brings the last line\n"
    "back; in the display any key turns the page and Enter ends it; Ctrl-C stops.\n"
    "Exit status: 0 after Quit or a form's work; 1 when it cannot start, a word\n"
    "cannot be typed or an edit is not saved; 255 after Ctrl-C; 2-162 when a file\n"
    "request failed, with \"Runtime error NNN\" (not from a form) and the reason.\n"
    "See lexvocab(1) for the whole story.\n";

constexpr std::string_view kVersion = "lexvocab " LEXVOCAB_VERSION "\n";

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") return print(kHelp);
  if (argc == 2 && first == "--version") return print(kVersion);
  // argc is at least 2 here, so argc - 2 cannot wrap in the cast. For --add NAME cat, argc is 4
  // and the form gets two entries; a bare --list gives it none.
  if (is_word_form(first)) return run_word_form(first, {argv + 2, static_cast<std::size_t>(argc - 2)});
  // After a lone --help or --version, what follows is what is unexpected.
  const char* unexpected = (first == "--help" || first == "--version") ? argv[2] : argv[1];
  // When argv[2] was picked it exists, since a lone --help has returned above. The converted copy
  // lives until the call ends, so its c_str() stays valid for fprintf.
  std::fprintf(stderr, "lexvocab: unexpected argument '%s' (see --help)\n",
               shown_as_text(unexpected, locale_is_utf8()).c_str());
  return 1;
}
