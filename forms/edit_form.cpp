#include "edit_form.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit_text.h"
#include "editor.h"
#include "file_snapshot.h"
#include "line_spool.h"
#include "pc_text.h"
#include "private_text.h"
#include "runtime.h"

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "lexvocab: %s\n", line.c_str());
  std::fflush(stderr);
}

[[noreturn]] void refuse(const std::string& line) {
  say(line);
  program_end(1);
}

// The largest word file that is edited: 200 words of 255 characters
// would need 51,400 bytes; this leaves room for files far past their 200
// words, and none takes more memory than a few MiB.
constexpr std::size_t kLargestWordFile = 1u << 20;
// The text of such a file: each of its bytes is at most three of UTF-8.
constexpr std::size_t kLargestText = 3 * kLargestWordFile;

// One edit: the word file's name as messages show it, and the text file.
struct Edit {
  std::string name;
  std::string text_path;
  std::string text_shown;  // its name as messages show it
  MadeText made;           // the text file as the program made it
  std::string sent;        // the text as it went out

  std::string kept() const { return "the text is kept in " + text_shown; }
  void remove_text() const { posix_file_calls().unlinkat(AT_FDCWD, text_path.c_str(), 0); }
};

// What becomes of the text once the editor has ended. It is removed only
// when it is the program's own file as it went out and nothing the
// editor's command started may still write it; it is said to be kept when
// it is the program's own file and not removed.
struct TextFate {
  bool remove = false;
  bool kept = false;
};

TextFate fate_of(TextBack back, bool changed, const EditorEnd& end) {
  const bool ours = back == TextBack::Read || back == TextBack::TooLarge;
  const bool remove = back == TextBack::Read && !changed && !end.others_remain;
  return {remove, ours && !remove};
}

#ifdef _WIN32
constexpr int kHangUp = 0;  // none there: an editor's run has no termination to pass on
#else
constexpr int kHangUp = SIGHUP;
#endif

// Once the editor has ended on the program's SIGTERM or SIGHUP: the word
// file is as it was, and the run dies by that signal at its end.
[[noreturn]] void end_by(int sig, const Edit& edit, TextFate fate) {
  std::string line =
      std::string("ended by ") + (sig == kHangUp ? "a hang-up" : "SIGTERM") + "; " + edit.name + " is as it was";
  if (fate.kept) line += "; " + edit.kept();
  if (fate.remove) edit.remove_text();
  say(line);
  program_end_by_signal(sig);
}

bool on_terminal(const FormCalls& calls) { return calls.isatty(STDIN_FILENO) == 1 && calls.isatty(STDERR_FILENO) == 1; }

// "Edit again? (y/n)" until a line starts with one of them; the end of the
// input is a no.
bool again(const FormCalls& calls) {
  for (;;) {
    std::fputs("Edit again? (y/n) ", stderr);
    std::fflush(stderr);
    std::string line;
    char c = 0;
    ssize_t got = 0;
    while ((got = calls.read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line += c;
    if (got != 1 && line.empty()) return false;
    if (line.starts_with('y') || line.starts_with('Y')) return true;
    if (line.starts_with('n') || line.starts_with('N')) return false;
  }
}

// Make's create step, on the file only while it is as it was read. A
// failure stop keeps the text, and says so after its reason line.
void save(TextFile& file, const FileSnapshot& read, const std::vector<std::string>& words, const Edit& edit,
          const FormCalls& calls) {
  // The lines as the forms write them, in blocks that end at line ends,
  // all in their place before the file is touched.
  LineSpool lines(calls);
  for (const std::string& word : words) {
    lines.add(word);
    if (const int errnum = lines.end_line(); errnum != 0)
      refuse(lines.refusal(errnum) + "; " + edit.name + " is as it was; " + edit.kept());
  }
  if (const int errnum = lines.finish(); errnum != 0)
    refuse(lines.refusal(errnum) + "; " + edit.name + " is as it was; " + edit.kept());
  const FailureNote kept(edit.kept());
  if (!file.create_unchanged(read))
    refuse(edit.name + " changed while it was edited; nothing was written; " + edit.kept());
  IOCHECK();
  lines.write_to(file);
  file.close();
  IOCHECK();
  edit.remove_text();
}

// Runs the editor until the text it gives back is all words (into
// `words`), and says whether it changed; every other end of the edit ends
// the program here.
bool edited(const Edit& edit, bool utf8, std::vector<std::string>& words, const FormCalls& calls) {
  const auto script = editor_script(std::getenv("VISUAL"), std::getenv("EDITOR"));
  for (;;) {
    const EditorEnd end = run_editor(script, edit.text_path);
    std::string text;
    int errnum = 0;
    const TextBack back = read_private_text(edit.text_path, edit.made, kLargestText, text, errnum);
    const bool changed = back != TextBack::Read || text != edit.sent;
    const TextFate fate = fate_of(back, changed, end);
    if (end.termination != 0) end_by(end.termination, edit, fate);
    if (!end.succeeded()) {
      if (fate.remove) edit.remove_text();
      refuse("the editor failed; " + edit.name + " is as it was" + (fate.kept ? "; " + edit.kept() : ""));
    }
    if (back == TextBack::Replaced) refuse("the text file was replaced; " + edit.name + " is as it was");
    if (back == TextBack::TooLarge)
      refuse("the text in " + edit.text_shown + " holds more than the " + std::to_string(kLargestText) +
             " bytes any word file's text could; " + edit.name + " is as it was; " + edit.kept());
    if (back == TextBack::Failed)
      refuse("cannot read the text in " + edit.text_shown + ": " + std::strerror(errnum) + "; " + edit.name +
             " is as it was");
    if (!changed) return false;
    const std::vector<LineFault> faults = word_faults(text, utf8, words);
    if (faults.empty()) return true;
    for (const LineFault& fault : faults)
      std::fprintf(stderr, "%s:%zu: %s\n", edit.text_shown.c_str(), fault.line, fault.why.c_str());
    if (!on_terminal(calls) || !again(calls)) refuse(edit.name + " is as it was; " + edit.kept());
  }
}

}  // namespace

void edit_words(TextFile& file, bool utf8, const FormCalls& calls) {
  FileSnapshot read;
  file.read_whole(read, kLargestWordFile);
  IOCHECK();
  Edit edit;
  edit.name = shown_as_text(file.path(), utf8);
  if (!read.regular) refuse("cannot edit '" + edit.name + "': it is not a regular file");
  if (read.too_large)
    refuse("cannot edit '" + edit.name + "': its " + std::to_string(read.size) + " bytes are more than the " +
           std::to_string(kLargestWordFile) + " a word file to edit may hold");
  if (const auto fault = round_trip_fault(read.bytes))
    refuse("cannot edit '" + edit.name + "' as text: line " + std::to_string(fault->line) + " " + fault->why);
  edit.sent = text_of_words(read.bytes, utf8);
  const std::string directory = temporary_directory(std::getenv("TMPDIR"));
  if (const int errnum = make_private_text(directory, file.path(), edit.sent, edit.text_path, edit.made))
    refuse("cannot make a text file in '" + shown_as_text(directory, utf8) + "': " + std::strerror(errnum) + "; " +
           edit.name + " is as it was");
  edit.text_shown = shown_as_text(edit.text_path, utf8);
  std::vector<std::string> words;
  if (edited(edit, utf8, words, calls)) {
    save(file, read, words, edit, calls);
  } else {
    edit.remove_text();
    say("no changes");
  }
}
