#include "word_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "edit_form.h"
#include "file_calls.h"
#include "locale_charset.h"
#include "pc_text.h"
#include "text_file.h"
#include "typed_words.h"
#include "waiting_lines.h"
#include "without_terminal.h"
#include "word_forms.h"
#include "word_lines.h"

namespace {

// What a form works with besides its word file: the lines of the words it
// was given, checked, and whether text outside is UTF-8.
struct Given {
  WaitingLines lines;
  bool utf8 = false;
};

struct WordForm {
  std::string_view option;
  bool takes_words;
  WordRules rules;              // what it keeps of them
  const FileCalls& (*calls)();  // what its word file goes through
  ReaderGone reader_gone;       // of its standard output, or of its word file
  void (*run)(TextFile& file, Given& given);
};

constexpr WordForm kWordForms[] = {
    // Standard output ends as any filter's does: --list w | head.
    {"--list",
     false,
     {},
     posix_file_calls,
     ReaderGone::EndsTheProgram,
     [](TextFile& file, Given& given) { list_words(file, given.utf8); }},
    // No room is enforced, as on the screen.
    {"--add", true, kAddedWords, posix_file_calls, ReaderGone::FailsTheWrite,
     [](TextFile& file, Given& given) { add_words(file, given.lines); }},
    {"--make", true, kNewFileWords, posix_file_calls, ReaderGone::FailsTheWrite,
     [](TextFile& file, Given& given) { make_file(file, given.lines); }},
    // Only a regular file is edited, so no write of its can meet a gone
    // reader; and the editor inherits no ignored SIGPIPE.
    {"--edit",
     false,
     {},
     posix_file_calls,
     ReaderGone::EndsTheProgram,
     [](TextFile& file, Given& given) { edit_words(file, given.utf8); }},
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
    TypedWords words(given.utf8, form.rules, given.lines);
    if (const auto why = take_words(args.subspan(1), words)) return refuse(*why);
  }
  TextFile file(form.calls());
  file.use_utf8_names(given.utf8);
  file.bind(name + ".dat");  // the name as the prompt would have it: typed, then ".dat"
  return run_without_terminal([&] { form.run(file, given); }, form.reader_gone);
}
