#include "word_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edit_form.h"
#include "file_calls.h"
#include "locale_charset.h"
#include "pc_text.h"
#include "read_ahead.h"
#include "text_file.h"
#include "without_terminal.h"
#include "word_forms.h"
#include "word_limits.h"
#include "word_lines.h"

namespace {

// What a form works with besides its word file: the words, checked and in
// PC characters, and whether text outside is UTF-8.
struct Given {
  std::vector<std::string> words;
  bool utf8 = false;
};

struct WordForm {
  std::string_view option;
  bool takes_words;
  std::size_t most_words;       // 0: no limit
  const FileCalls& (*calls)();  // what its word file goes through
  void (*run)(TextFile& file, const Given& given);
};

constexpr WordForm kWordForms[] = {
    {"--list", false, 0, read_ahead_file_calls,
     [](TextFile& file, const Given& given) { list_words(file, given.utf8); }},
    // No room is enforced, as on the screen.
    {"--add", true, 0, posix_file_calls, [](TextFile& file, const Given& given) { add_words(file, given.words); }},
    {"--make", true, kMostEntries, posix_file_calls,
     [](TextFile& file, const Given& given) { make_file(file, given.words); }},
    {"--edit", false, 0, posix_file_calls, [](TextFile& file, const Given& given) { edit_words(file, given.utf8); }},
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
// given.words; 0, or the refusal's status.
int take_words(std::span<const char* const> args, Given& given) {
  std::string input;
  std::vector<std::string_view> texts(args.begin(), args.end());
  if (texts.empty()) {
    if (!read_standard_input(input)) return refuse(std::string("cannot read standard input: ") + std::strerror(errno));
    texts = lines_of(input);
  }
  given.words.assign(texts.size(), std::string());
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (const auto why = to_pc_text(texts[i], given.utf8, given.words[i]))
      return refuse("word " + std::to_string(i + 1) + " " + *why);
  return 0;
}

}  // namespace

bool is_word_form(std::string_view option) { return word_form(option) != nullptr; }

int run_word_form(std::string_view option, std::span<const char* const> args) {
  const WordForm& form = *word_form(option);
  if (args.empty()) return refuse(std::string(form.option) + " needs a NAME (see --help)");
  if (!form.takes_words && args.size() > 1)
    return refuse("unexpected argument '" + shown_as_text(args[1], locale_is_utf8()) + "' after " +
                  std::string(form.option) + " NAME (see --help)");
  Given given;
  given.utf8 = locale_is_utf8();
  std::string name;
  if (const auto why = to_pc_text(args[0], given.utf8, name)) return refuse("the name " + *why);
  if (form.takes_words) {
    if (const int status = take_words(args.subspan(1), given)) return status;
    if (form.most_words != 0 && given.words.size() > form.most_words)
      return refuse("a new file takes at most " + std::to_string(form.most_words) + " words; " +
                    std::to_string(given.words.size()) + " were given");
  }
  TextFile file(form.calls());
  file.use_utf8_names(given.utf8);
  file.bind(name + ".dat");  // the name as the prompt would have it: typed, then ".dat"
  return run_without_terminal([&] { form.run(file, given); });
}
