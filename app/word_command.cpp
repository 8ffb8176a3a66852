/*
 * Runs one word form without the screen. The option is looked up in a table, the name and any
 * words are checked and converted to PC characters, and the results are left in FILENAME,
 * GIVEN_WORDS and SHOWN_IN_UTF8 for the form's procedure to read. A refusal prints one line on
 * standard error and gives 1 before F is bound, so the word file is not touched.
 */
#include "word_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc_text.h"
#include "program_limits.h"
#include "program_state.h"
#include "shown_text.h"
#include "terminal.h"
#include "word_forms.h"
#include "word_lines.h"

namespace {

struct WordForm {
  std::string_view option;
  void (*run)();
  bool takes_words;
  std::size_t most_words;  // 0: no limit
};

constexpr WordForm kWordForms[] = {
    {"--list", LIST, false, 0},
    {"--add", APPEND, true, 0},  // no room is enforced, as on the screen
    {"--make", MAKE, true, kMostEntries},
    {"--edit", EDIT, false, 0},
};

const WordForm* word_form(std::string_view option) {
  for (const WordForm& form : kWordForms)
    if (form.option == option) return &form;
  return nullptr;
}

int refuse(const std::string& line) {
  std::fprintf(stderr, "lexvocab: %s\n", line.c_str());
  return 1;
}

// The words from the arguments or, with none, from standard input, into
// GIVEN_WORDS; 0, or the refusal's status.
int take_words(std::span<const char* const> args) {
  // Declared outside the if because texts can point into it until the loop below has converted
  // each line.
  std::string input;
  std::vector<std::string_view> texts(args.begin(), args.end());
  if (texts.empty()) {
    if (!read_standard_input(input)) return refuse(std::string("cannot read standard input: ") + std::strerror(errno));
    texts = lines_of(input);
  }
  GIVEN_WORDS.assign(texts.size(), std::string());
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (const auto why = to_pc_text(texts[i], SHOWN_IN_UTF8, GIVEN_WORDS[i]))
      return refuse("word " + std::to_string(i + 1) + " " + *why);
  return 0;
}

}  // namespace

bool is_word_form(std::string_view option) { return word_form(option) != nullptr; }

int run_word_form(std::string_view option, std::span<const char* const> args) {
  // The option must have passed is_word_form: an unknown one would give a null pointer here.
  const WordForm& form = *word_form(option);
  if (args.empty()) return refuse(std::string(form.option) + " needs a NAME (see --help)");
  // With --list a b, the b is refused by name.
  if (!form.takes_words && args.size() > 1)
    return refuse("unexpected argument '" + shown_as_text(args[1]) + "' after " + std::string(form.option) +
                  " NAME (see --help)");
  // Set before the name and the words are converted, since both conversions depend on it.
  SHOWN_IN_UTF8 = locale_traits().utf8;
  std::string name;
  if (const auto why = to_pc_text(args[0], SHOWN_IN_UTF8, name)) return refuse("the name " + *why);
  if (form.takes_words) {
    // Comes after the name check, so a bad name is refused before standard input is read.
    if (const int status = take_words(args.subspan(1))) return status;
    if (form.most_words != 0 && GIVEN_WORDS.size() > form.most_words)
      return refuse("a new file takes at most " + std::to_string(form.most_words) + " words; " +
                    std::to_string(GIVEN_WORDS.size()) + " were given");
  }
  // The name as the prompt would have it: typed, then ".dat".
  FILENAME.assign(std::string_view(name));
  FILENAME.append(".dat");
  F.use_utf8_names(SHOWN_IN_UTF8);
  F.bind(FILENAME.view());
  return run_without_terminal(form.run);
}
