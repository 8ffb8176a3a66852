#include "form_table.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "edit_form.h"
#include "file_calls.h"
#include "form_steps.h"
#include "given_words.h"
#include "line_spool.h"
#include "locale_charset.h"
#include "pc_text.h"
#include "runtime.h"
#include "text_file.h"
#include "without_terminal.h"
#include "word_checks.h"

namespace {

// What a form works with besides its word file: the lines of the words it
// was given, checked, and whether text outside is UTF-8.
struct Given {
  LineSpool lines;
  bool utf8 = false;
};

// What follows a form's NAME.
enum class After { Nothing, Words, MoreNames };

struct WordForm {
  std::string_view option;
  After after;
  WordRules rules;              // what it takes of the words
  const FileCalls& (*calls)();  // what its word file goes through
  ReaderGone reader_gone;       // of its standard output, or of its word file
  void (*run)(TextFile& file, Given& given);
};

constexpr WordForm kWordForms[] = {
    // Standard output ends as any filter's does: --list w | head.
    {"--list",
     After::MoreNames,
     {},
     posix_file_calls,
     ReaderGone::EndsTheProgram,
     [](TextFile& file, Given& given) { list_words(file, given.utf8); }},
    // No room is enforced, as on the screen.
    {"--add", After::Words, kAddedWords, posix_file_calls, ReaderGone::FailsTheWrite,
     [](TextFile& file, Given& given) { add_words(file, given.lines); }},
    {"--make", After::Words, kNewFileWords, posix_file_calls, ReaderGone::FailsTheWrite,
     [](TextFile& file, Given& given) { make_file(file, given.lines); }},
    // Only a regular file is edited, so no write of its can meet a gone
    // reader; and the editor inherits no ignored SIGPIPE.
    {"--edit",
     After::Nothing,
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

// The arguments without the first "--", which ends the options: what
// follows it is a NAME or a word, whatever it looks like.
std::vector<const char*> operands(std::span<const char* const> args) {
  std::vector<const char*> kept(args.begin(), args.end());
  if (const auto end = std::find(kept.begin(), kept.end(), std::string_view("--")); end != kept.end()) kept.erase(end);
  return kept;
}

bool ends_with_either_case(std::string_view name, std::string_view end) {
  return name.size() >= end.size() &&
         std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char lower, char c) { return lower == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
}

// The file a NAME on the command line names: one that already ends as a
// word file or its backup does names that file itself; any other, as
// typed at the prompt, gets ".dat".
std::string file_name_of(const std::string& name) {
  if (ends_with_either_case(name, ".dat") || ends_with_either_case(name, ".dat~")) return name;
  return name + ".dat";
}

}  // namespace

bool is_word_form(std::string_view option) { return word_form(option) != nullptr; }

int run_word_form(std::string_view option, std::span<const char* const> given_args) {
  const WordForm& form = *word_form(option);
  const std::vector<const char*> all = operands(given_args);
  const std::span<const char* const> args(all);
  if (args.empty()) return refuse(std::string(form.option) + " needs a NAME (see --help)");
  if (form.after == After::Nothing && args.size() > 1)
    return refuse("unexpected argument '" + shown_as_text(args[1], locale_is_utf8()) + "' after " +
                  std::string(form.option) + " NAME (see --help)");
  Given given;
  given.utf8 = locale_is_utf8();
  const std::span<const char* const> names = args.first(form.after == After::MoreNames ? args.size() : 1);
  std::vector<std::string> files;
  for (const char* typed : names) {
    std::string name;
    if (const auto why = to_pc_text(typed, given.utf8, name)) return refuse("the name " + *why);
    files.push_back(file_name_of(name));
  }
  if (form.after == After::Words) {
    WordChecks words(given.utf8, form.rules, given.lines);
    if (const auto why = take_words(args.subspan(1), words)) return refuse(*why);
  }
  // Each file in turn, as cat takes them: one that fails has its reason
  // line and the next is still done; the status is the first failure's.
  // Standard output that fails ends them all.
  int status = 0;
  for (const std::string& name : files) {
    TextFile file(form.calls());
    file.use_utf8_names(given.utf8);
    file.bind(name);
    const int ended = run_without_terminal([&] { form.run(file, given); }, form.reader_gone);
    if (status == 0) status = ended;
    if (ended != 0 && !ERRORADDR) break;
  }
  return status;
}
