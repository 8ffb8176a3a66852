/*
 * Sorts the command line into an exit status or a go-ahead for the terminal. The tests run in
 * order: no arguments, a lone --help or --version, a form that the table in form_table knows, and
 * last a refusal on standard error. Forms get the arguments after their option unchecked, since
 * run_word_form does its own checking. Nothing is kept between calls.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "form_table.h"
#include "locale_charset.h"
#include "pc_text.h"
#include "standard_output.h"

#ifdef _WIN32
#include "console_text.h"
#endif

namespace {

// The limits here are plain text, not built from kNewFileWords or kAddedWords, so a change to
// those rules has to be made here by hand as well.
constexpr std::string_view kHelp =
    "Usage: lexvocab\n"
    "       lexvocab --list NAME...          the words, one a line, on stdout\n"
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
    "The name typed, with .dat added (a NAME ending in .dat or .dat~ as it is),\n"
    "names the word file: in the current directory unless it has a directory part.\n"
    "Making a new file over an old one (or saving an edit) first copies it to\n"
    "words.dat~, or stops and leaves both untouched. The forms refuse words longer\n"
    "than the screen keeps (20 characters for --make, 126 for --add); -- ends the\n"
    "options; UTF-8 on UTF-8 locales: --list w >w.txt exports.\n"
    "Keys: 1-4 at the menu; Y or N at a question; in a typed line Enter ends it,\n"
    "Backspace erases a character, Esc the line, Ctrl-F brings the last line\n"
    "back; in the display any key turns the page, Enter the last; Ctrl-C stops.\n"
    "Exit status: 0 after Quit or a form's work; 1 when it cannot start, a word is\n"
    "refused or an edit is not saved; 255 after Ctrl-C; 2-162 when a file request\n"
    "failed: \"Runtime error NNN\" (not from a form) and the reason. See lexvocab(1).\n";

// As the GNU standards have it: the version, the copyright as LICENSE
// holds it, and the licence.
constexpr std::string_view kVersion = "lexvocab " LEXVOCAB_VERSION
                                      "\n"
                                      "Copyright (c) 2026 The lexvocab developers\n"
                                      "License MIT: <https://opensource.org/license/mit>.\n"
                                      "This is free software: you are free to change and redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv) {
  // Returning here also guarantees that argv[1] exists for the code below.
  if (argc <= 1) return std::nullopt;
#ifdef _WIN32
  // Bytes as they are, and UTF-8 on the console, while the answer is given.
  const ConsoleText console_text;
#endif
  const std::string_view first = argv[1];
  // The count is part of the test: "--help x" matches neither this line nor the next, is no form
  // either, and ends in the refusal that names x.
  if (argc == 2 && first == "--help") return print(kHelp);
  if (argc == 2 && first == "--version") return print(kVersion);
  // argc is at least 2 here, so the subtraction cannot wrap. A bare "--list" passes an empty span,
  // which run_word_form refuses for want of a NAME.
  if (is_word_form(first)) return run_word_form(first, {argv + 2, static_cast<std::size_t>(argc - 2)});
  // After a lone --help or --version, what follows is what is unexpected.
  const char* unexpected = (first == "--help" || first == "--version") ? argv[2] : argv[1];
  // The string from shown_as_text is a temporary that lives until fprintf returns, so its c_str()
  // stays valid for the call.
  std::fprintf(stderr, "lexvocab: unexpected argument '%s' (see --help)\n",
               shown_as_text(unexpected, locale_is_utf8()).c_str());
  return 1;
}
