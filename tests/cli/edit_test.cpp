// --edit on the real binary, with small shell scripts as the editor: a
// table of cases, each with the files before, what the editor does to the
// text it is given ("$1"), and all that the run leaves: the exit status,
// standard error, every file beside the word file, and the text file in
// TMPDIR, kept or removed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_lexvocab.h"
#include "whole_files.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kCatDog = "cat\r\ndog\r\n";
const Files kWords = {{"w.dat", kCatDog}};

struct EditCase {
  const char* name;
  Files before;
  std::string editor;  // the script's lines, after #!/bin/sh
  int status;
  std::string err;          // @TEXT@ stands for the text file's name
  Files after;              // every file beside the word file
  std::string text_kept{};  // the text file's bytes; empty when it is removed
  bool utf8 = true;
  std::vector<std::string> args = {"--edit", "w"};
  bool text_replaced = false;  // text_kept is another file's, left where the text was
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

// The editor's words as the word file gets them.
Files words(const std::string& bytes, const std::string& backup = kCatDog) {
  Files files = {{"w.dat", bytes}};
  if (!backup.empty()) files["w.dat~"] = backup;
  return files;
}

std::string kept_as_it_was(const std::string& faults) {
  return faults + "lexvocab: w.dat is as it was; the text is kept in @TEXT@\n";
}

const std::string kReplaced = "lexvocab: the text file was replaced; w.dat is as it was\n";

const std::string kChangedMeanwhile =
    "lexvocab: w.dat changed while it was edited; nothing was written; the text is kept in @TEXT@\n";

std::string numbers(int count, const char* line_end) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + line_end;
  return lines;
}

// The editor must not even start: it would leave a file "ran".
std::string refused(const std::string& why) { return "lexvocab: cannot edit 'w.dat' as text: line " + why + "\n"; }
const char* const kNeverRuns = "touch ran\n";

// clang-format off
const EditCase kCases[] = {
    // Saved: Make's create step, backup included, and the text removed.
    {"ChangesAWord", kWords, "sed_in_place s/cat/emu/ \"$1\"\n", 0, "", words("emu\r\ndog\r\n")},
    {"DeletesALine", kWords, "sed_in_place 1d \"$1\"\n", 0, "", words("dog\r\n")},
    {"TheFileByItsOwnNameAfterDashDash", kWords, "sed_in_place s/cat/emu/ \"$1\"\n", 0, "", words("emu\r\ndog\r\n"), "", true,
     {"--edit", "--", "w.dat"}},
    {"Sorts", {{"w.dat", "emu\r\ndog\r\ncat\r\n"}}, "sort -o \"$1\" \"$1\"\n", 0, "",
     words(kCatDog + "emu\r\n", "emu\r\ndog\r\ncat\r\n")},
    {"AddsAnAccentedWord", kWords, "printf 'caf\\303\\251\\n' >>\"$1\"\n", 0, "", words(kCatDog + "caf\x82\r\n")},
    {"WithoutUtf8TheBytesThemselves", kWords, "printf 'caf\\202\\n' >>\"$1\"\n", 0, "",
     words(kCatDog + "caf\x82\r\n"), "", false},
    {"AnEmptyLineIsAnEmptyWord", kWords, "printf 'cat\\n\\ndog\\n' >\"$1\"\n", 0, "",
     words("cat\r\n\r\ndog\r\n")},
    {"TheLastLineEndIsOptional", kWords, "printf 'cat\\nemu' >\"$1\"\n", 0, "", words("cat\r\nemu\r\n")},
    {"CrLfLineEndsToo", kWords, "printf 'cat\\r\\nemu\\r\\n' >\"$1\"\n", 0, "", words("cat\r\nemu\r\n")},
    {"NoWordsLeft", kWords, ": >\"$1\"\n", 0, "", words("")},
    // An editor that starts its UTF-8 with a byte-order mark, as some do.
    {"AByteOrderMarkIsNoPartOfTheFirstWord", kWords, "printf '\\357\\273\\277emu\\ndog\\n' >\"$1\"\n", 0, "",
     words("emu\r\ndog\r\n")},
    {"NeitherFiftyWordsNorTwentyCharactersAreALimit", kWords,
     "seq 60 >\"$1\"; printf '%0126d\\n' 0 >>\"$1\"\n", 0, "",
     words(numbers(60, "\r\n") + std::string(126, '0') + "\r\n")},
    {"AnEmptyFileGetsWords", {{"w.dat", ""}}, "echo cat >\"$1\"\n", 0, "", words("cat\r\n", "")},
    // Nothing written, no backup, the text removed.
    {"NoChanges", kWords, "cp \"$1\" given\n", 0, "lexvocab: no changes\n",
     {{"w.dat", kCatDog}, {"given", "cat\ndog\n"}}},
    {"TheTextShowsCodePage437AsUtf8", {{"w.dat", "caf\x82\r\n\xe1\r\n"}}, "cp \"$1\" given\n", 0,
     "lexvocab: no changes\n", {{"w.dat", "caf\x82\r\n\xe1\r\n"}, {"given", "caf\xc3\xa9\n\xc3\x9f\n"}}},
    {"WithoutUtf8TheTextHoldsTheBytes", {{"w.dat", "caf\x82\r\n"}}, "cp \"$1\" given\n", 0,
     "lexvocab: no changes\n", {{"w.dat", "caf\x82\r\n"}, {"given", "caf\x82\n"}}, "", false},
    {"ALastLineWithoutItsEndGetsOneInTheText", {{"w.dat", "cat\r\ndog"}}, "cp \"$1\" given\n", 0,
     "lexvocab: no changes\n", {{"w.dat", "cat\r\ndog"}, {"given", "cat\ndog\n"}}},
    // Only the file the program made is read back: one put in its place,
    // even of the same bytes, is refused and left where it is.
    {"SavedAsItCameUnderAnotherFile", kWords, "cp \"$1\" copy; rm \"$1\"; mv copy \"$1\"\n", 1, kReplaced, kWords,
     "cat\ndog\n", true, {"--edit", "w"}, true},
    // Only root can give the file to another user; anyone else renames
    // their own over it, which is refused all the same.
    {"AnotherUsersFileRenamedOverIt", kWords,
     "printf 'emu\\n' >other; [ \"$(id -u)\" -ne 0 ] || chown 65534:65534 other; mv other \"$1\"\n", 1, kReplaced, kWords, "emu\n", true,
     {"--edit", "w"}, true},
    {"ALinkToAnotherFileInItsPlace", kWords, "rm \"$1\"; ln -s \"$PWD/w.dat\" \"$1\"\n", 1, kReplaced, kWords, kCatDog,
     true, {"--edit", "w"}, true},
    {"ALinkToDevZeroInItsPlace", kWords, "rm \"$1\"; ln -s /dev/zero \"$1\"\n", 1, kReplaced, kWords},
    {"AFifoInItsPlace", kWords, "rm \"$1\"; mkfifo \"$1\"\n", 1, kReplaced, kWords},
    {"ATextLargerThanAnyWordFilesText", kWords, "head -c 3145729 /dev/zero | tr '\\0' a >\"$1\"\n", 1,
     "lexvocab: the text in @TEXT@ holds more than the 3145728 bytes any word file's text could; w.dat is as it "
     "was; the text is kept in @TEXT@\n", kWords, std::string(3145729, 'a')},
    // Every bad line is named; the word file as it was, the text kept.
    {"InvalidUtf8", kWords, "printf 'ab\\303(\\n' >>\"$1\"\n", 1,
     kept_as_it_was("@TEXT@:3: the word is not UTF-8 at byte 3 (\\xC3)\n"), kWords, "cat\ndog\nab\xc3(\n"},
    {"A127CharacterLine", kWords, "printf '%0127d\\n' 0 >>\"$1\"\n", 1,
     kept_as_it_was("@TEXT@:3: the word is 127 characters long; a word holds at most 126\n"), kWords,
     "cat\ndog\n" + std::string(127, '0') + "\n"},
    {"EveryBadLine", kWords, "printf 'a\\tb\\nok\\n\\342\\202\\254\\n' >\"$1\"\n", 1,
     kept_as_it_was("@TEXT@:1: the word holds the control character TAB, which cannot be typed\n"
                    "@TEXT@:3: the word holds U+20AC '\xe2\x82\xac', which cannot be stored in a word file (it holds only the PC character set)\n"),
     kWords, "a\tb\nok\n\xe2\x82\xac\n"},
    // The editor failed: the word file as it was; the text kept only when
    // the editor changed it.
    {"ExitsWith1", kWords, "exit 1\n", 1, "lexvocab: the editor failed; w.dat is as it was\n", kWords},
    {"ChangesAndExitsWith1", kWords, "sed_in_place s/cat/emu/ \"$1\"; exit 1\n", 1,
     "lexvocab: the editor failed; w.dat is as it was; the text is kept in @TEXT@\n", kWords, "emu\ndog\n"},
    {"RemovesTheText", kWords, "rm \"$1\"\n", 1,
     "lexvocab: cannot read the text in @TEXT@: No such file or directory; w.dat is as it was\n", kWords},
    // Another program changes the word file while the editor runs: the
    // other program's words stay, and the text is kept.
    {"AWordAddedMeanwhile", kWords, "\"$LEXVOCAB\" --add w fox && sed_in_place s/cat/emu/ \"$1\"\n", 1, kChangedMeanwhile,
     {{"w.dat", kCatDog + "fox\r\n"}}, "emu\ndog\n"},
    {"MadeAnewMeanwhile", kWords, "\"$LEXVOCAB\" --make w new && sed_in_place s/cat/emu/ \"$1\"\n", 1, kChangedMeanwhile,
     {{"w.dat", "new\r\n"}, {"w.dat~", kCatDog}}, "emu\ndog\n"},
    {"AFileRenamedOverItMeanwhile", kWords,
     "printf 'cat\\r\\ndog\\r\\n' >other && mv other w.dat && sed_in_place s/cat/emu/ \"$1\"\n", 1, kChangedMeanwhile,
     kWords, "emu\ndog\n"},
    {"TheSameSizeOtherBytesMeanwhile", kWords,
     "printf 'dog\\r\\ncat\\r\\n' >w.dat && sed_in_place s/cat/emu/ \"$1\"\n", 1, kChangedMeanwhile,
     {{"w.dat", "dog\r\ncat\r\n"}}, "emu\ndog\n"},
    // Ctrl-C and Ctrl-\ belong to the editor.
    {"InterruptAndQuitAreTheEditors", kWords, "kill -INT $PPID; kill -QUIT $PPID; sed_in_place s/cat/emu/ \"$1\"\n", 0, "",
     words("emu\r\ndog\r\n")},
    // A SIGTERM or hang-up of the program: passed on to the editor, which
    // ends on it; then the program, with the word file as it was.
    {"SigtermAfterAChange", kWords,
     "sed_in_place s/cat/emu/ \"$1\"\nsleep 1000 & trap 'kill $! 2>/dev/null; exit 0' TERM\nkill -TERM $PPID\nwait\n", 128 + SIGTERM,
     "lexvocab: ended by SIGTERM; w.dat is as it was; the text is kept in @TEXT@\n", kWords, "emu\ndog\n"},
    {"SigtermWithoutAChange", kWords,
     "sleep 1000 & trap 'kill $! 2>/dev/null; wait; exit 0' TERM\nkill -TERM $PPID\nwait\n",
     128 + SIGTERM, "lexvocab: ended by SIGTERM; w.dat is as it was\n", kWords},
    {"HangUpAfterAChange", kWords,
     "sed_in_place s/cat/emu/ \"$1\"\nsleep 1000 & trap 'kill $! 2>/dev/null; exit 0' HUP\nkill -HUP $PPID\nwait\n", 128 + SIGHUP,
     "lexvocab: ended by a hang-up; w.dat is as it was; the text is kept in @TEXT@\n", kWords, "emu\ndog\n"},
    // What the text could not give back unchanged is refused before any
    // editor starts.
    {"ALineLongerThan255", {{"w.dat", "cat\r\n" + std::string(256, 'a') + "\r\n"}}, kNeverRuns, 1,
     refused("2 is longer than 255 characters"), {}},
    {"BytesBehindACtrlZ", {{"w.dat", "cat\r\n\x1a" "dog\r\n"}}, kNeverRuns, 1,
     refused("2 has bytes behind a Ctrl-Z end mark"), {}},
    {"ACrAlone", {{"w.dat", "cat\rdog\r\n"}}, kNeverRuns, 1, refused("1 ends in CR alone, not CR LF"), {}},
    {"AnLfAlone", {{"w.dat", "cat\r\ndog\n"}}, kNeverRuns, 1, refused("2 ends in LF alone, not CR LF"), {}},
    {"AControlByte", {{"w.dat", "cat\r\nd\x01g\r\n"}}, kNeverRuns, 1, refused("2 holds the control byte SOH"), {}},
    // A backup that cannot be made (its name is a directory) refuses the
    // save: the failure stop of Make's create step, then the text kept.
    {"ABackupThatCannotBeMade", {{"w.dat", kCatDog}, {"w.dat~/x", ""}}, "sed_in_place s/cat/emu/ \"$1\"\n", 5,
     "lexvocab: cannot keep a backup of 'w.dat' as 'w.dat~': Is a directory; the file is as it was\n"
     "lexvocab: the text is kept in @TEXT@\n", {}, "emu\ndog\n"},
    // The file as --add wants it, and the command line.
    {"AMissingFile", {}, kNeverRuns, 2, "lexvocab: cannot open 'w.dat' for reading: No such file or directory\n", {}},
    {"ADirectory", {{"w.dat/x", ""}}, kNeverRuns, 5, "lexvocab: cannot open 'w.dat' for reading: Is a directory\n",
     {}},
    {"NotARegularFile", {{"w.dat", "@/dev/null"}}, kNeverRuns, 1, "lexvocab: cannot edit 'w.dat': it is not a regular file\n",
     {}},
    {"LargerThanAnyWordFileToEdit", {{"w.dat", std::string(1048577, 'a')}}, kNeverRuns, 1,
     "lexvocab: cannot edit 'w.dat': its 1048577 bytes are more than the 1048576 a word file to edit may hold\n", {}},
    {"NoName", kWords, kNeverRuns, 1, "lexvocab: --edit needs a NAME (see --help)\n", {}, "", true, {"--edit"}},
    {"AWordAfterTheName", kWords, kNeverRuns, 1, "lexvocab: unexpected argument 'x' after --edit NAME (see --help)\n",
     {}, "", true, {"--edit", "w", "x"}},
};
// clang-format on

class CliEdit : public testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/lexvocab-edit-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    top_ = templ;
    for (const auto* part : {"words", "tmp", "bin"}) std::filesystem::create_directory(top_ / part);
    chmod(top_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(top_); }

  std::filesystem::path dir() const { return top_ / "words"; }
  std::filesystem::path tmp() const { return top_ / "tmp"; }

  static Files files_in(const std::filesystem::path& dir) {
    Files found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) found[entry.path().lexically_relative(dir).string()] = bytes_of(entry.path());
    return found;
  }
  Invocation with_editor(const std::string& body) const {
    const std::filesystem::path editor = top_ / "bin" / "editor.sh";
    // An editor writes the file it was given, as the program asks: sed -i
    // would put a new file in its place.
    put_bytes(
        editor,
        "#!/bin/sh\nsed_in_place() { sed \"$1\" \"$2\" >\"$2.new\" && cat \"$2.new\" >\"$2\" && rm \"$2.new\"; }\n" +
            body,
        0755);
    Invocation how;
    how.env = {{"EDITOR", editor.string()}, {"TMPDIR", tmp().string()}, {"LEXVOCAB", LEXVOCAB_BINARY}};
    return how;
  }

  std::filesystem::path top_;
};

// Standard error with the text file's name, whatever its six characters,
// as @TEXT@.
std::string with_text_named(const std::string& err, const std::filesystem::path& tmp) {
  return std::regex_replace(err, std::regex(tmp.string() + "/w\\.dat-[A-Za-z0-9]{6}\\.txt"), "@TEXT@");
}

TEST_P(CliEdit, Cases) {
  const EditCase& c = GetParam();
  for (const auto& [name, bytes] : c.before) {
    std::filesystem::create_directories((dir() / name).parent_path());
    if (bytes.starts_with('@'))
      std::filesystem::create_symlink(bytes.substr(1), dir() / name);  // a link to what follows the @
    else if (!name.ends_with("/x"))
      put_bytes(dir() / name, bytes);
  }
  const Files before = files_in(dir());
  Invocation how = with_editor(c.editor);
  how.args = c.args;
  how.utf8 = c.utf8;
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(with_text_named(got.err, tmp()), c.err);
  const Files texts = files_in(tmp());
  if (c.text_kept.empty()) {
    EXPECT_TRUE(texts.empty()) << "the text file is removed";
  } else {
    ASSERT_EQ(texts.size(), 1u);
    const auto& [name, bytes] = *texts.begin();
    if (!c.text_replaced) {
      EXPECT_TRUE(got.err.ends_with("the text is kept in " + (tmp() / name).string() + "\n")) << name;
    }
    EXPECT_EQ(bytes, c.text_kept);
  }
  EXPECT_EQ(files_in(dir()), c.after.empty() ? before : c.after);
}

auto name_of = [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Edit, CliEdit, testing::ValuesIn(kCases), name_of);

}  // namespace

namespace {

// A text file that cannot be made: nothing is changed, and no editor runs.
TEST_F(CliEdit, NoTextFile) {
  put_bytes(dir() / "w.dat", kCatDog);
  Invocation how = with_editor(kNeverRuns);
  how.args = {"--edit", "w"};
  const std::string missing = (top_ / "none").string();
  how.env[1].second = missing;
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "lexvocab: cannot make a text file in '" + missing + "': No such file or directory; w.dat is as it was\n");
  EXPECT_EQ(files_in(dir()), kWords);
}

// The word file removed while the editor runs: refused as an open for
// appending is, nothing made in its place, and the text kept.
TEST_F(CliEdit, RemovedMeanwhile) {
  put_bytes(dir() / "w.dat", kCatDog);
  Invocation how = with_editor("rm w.dat && sed_in_place s/cat/emu/ \"$1\"\n");
  how.args = {"--edit", "w"};
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(with_text_named(got.err, tmp()),
            "lexvocab: cannot open 'w.dat' for appending: No such file or directory\n"
            "lexvocab: the text is kept in @TEXT@\n");
  EXPECT_EQ(files_in(dir()), Files{});
  const Files texts = files_in(tmp());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.begin()->second, "emu\ndog\n");
}

// A full disk (the file-size limit) during the save: the failure stop's
// number and reason, whole lines in the word file, its words in the
// backup, and the text kept.
TEST_F(CliEdit, AFullDiskDuringTheSave) {
  put_bytes(dir() / "w.dat", kCatDog);
  Invocation how = with_editor("printf 'emu\\ndog\\nfox\\n' >\"$1\"\n");  // 12 bytes, as the limit
  how.args = {"--edit", "w"};
  how.file_size_limit = 12;
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, 101);
  EXPECT_TRUE(got.err.starts_with("lexvocab: cannot write to 'w.dat'")) << got.err;
  const Files texts = files_in(tmp());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(got.err.ends_with("\nlexvocab: the text is kept in " + (tmp() / texts.begin()->first).string() + "\n"))
      << got.err;
  EXPECT_EQ(texts.begin()->second, "emu\ndog\nfox\n");
  EXPECT_EQ(files_in(dir()), (Files{{"w.dat", "emu\r\ndog\r\n"}, {"w.dat~", kCatDog}}));
}

// A word file far larger than any to edit is refused by its size before
// a byte of it is read, so no memory limit can end the program: here 600
// MiB (sparse). (A sanitizer build cannot start under an address-space
// limit, so none is set.)
TEST_F(CliEdit, AHugeWordFileIsRefusedByItsSize) {
  put_bytes(dir() / "w.dat", "");
  ASSERT_EQ(::truncate((dir() / "w.dat").c_str(), 600LL << 20), 0);
  Invocation how = with_editor(kNeverRuns);
  how.args = {"--edit", "w"};
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "lexvocab: cannot edit 'w.dat': its 629145600 bytes are more than the 1048576 a word file to "
            "edit may hold\n");
  EXPECT_FALSE(std::filesystem::exists(dir() / "ran"));
}

// Waits until `path` exists, or gives up after `limit`.
bool appears(const std::filesystem::path& path, std::chrono::seconds limit) {
  for (const auto until = std::chrono::steady_clock::now() + limit; !std::filesystem::exists(path);) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// VISUAL with shell characters runs the editor under a shell of its own;
// a SIGTERM of the program reaches every process the command started, not
// only that shell: here one in the background, which notes it.
TEST_F(CliEdit, ASigtermReachesEveryProcessTheEditorsCommandStarted) {
  put_bytes(dir() / "w.dat", kCatDog);
  const std::filesystem::path noted = top_ / "noted";
  const std::filesystem::path ready = top_ / "ready";
  // Nothing of the editor's holds the program's output open, so that its
  // end is seen even if a process is left running.
  Invocation how = with_editor(
      "exec </dev/null >/dev/null 2>&1\n"
      "sed_in_place s/cat/emu/ \"$1\"\n"
      "sh -c 'trap \"echo TERM >" +
      noted.string() + "; exit 0\" TERM; echo $$ >" + ready.string() + ".new; mv " + ready.string() + ".new " +
      ready.string() +
      "; sleep 1000 & wait' &\n"
      "until [ -e " +
      ready.string() +
      " ]; do :; done\n"
      "kill -TERM $(ps -o ppid= -p $PPID)\nwait\n");
  how.args = {"--edit", "w"};
  // Quoted, so that a shell runs it: the program is its parent's parent.
  // Built up in steps: g++ 12 at -O3 warns wrongly of overlapping copies
  // in "'" + a temporary string.
  std::string quoted = "'";
  quoted += (top_ / "bin" / "editor.sh").string();
  quoted += "'";
  how.env.emplace_back("VISUAL", quoted);
  const Outcome got = run_lexvocab(dir(), how);
  EXPECT_EQ(got.status, 128 + SIGTERM);
  EXPECT_TRUE(appears(noted, std::chrono::seconds(10))) << "the editor's other process never got the SIGTERM";
  // Whatever is left of the editor's command goes, but never this test.
  const pid_t left = ::getpgid(std::stoi(bytes_of(ready)));
  if (left > 0 && left != ::getpgrp()) ::kill(-left, SIGKILL);
  EXPECT_EQ(files_in(dir()), kWords);
  const Files texts = files_in(tmp());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.begin()->second, "emu\ndog\n");
}

// A process of the editor's command that outlives the end may still write
// the text: the text is kept even though it is as it went out.
TEST_F(CliEdit, TheTextIsKeptWhileAProcessOfTheEditorsCommandMayWriteIt) {
  put_bytes(dir() / "w.dat", kCatDog);
  const std::filesystem::path pid = top_ / "pid";
  Invocation how = with_editor("sh -c 'trap \"\" TERM; echo $$ >" + pid.string() + ".new; mv " + pid.string() +
                               ".new " + pid.string() +
                               "; exec sleep 1000' </dev/null >/dev/null 2>&1 &\n"
                               "until [ -e " +
                               pid.string() + " ]; do :; done\nkill -TERM $PPID\nwait\n");
  how.args = {"--edit", "w"};
  const Outcome got = run_lexvocab(dir(), how);
  if (std::filesystem::exists(pid)) ::kill(std::stoi(bytes_of(pid)), SIGKILL);
  EXPECT_EQ(got.status, 128 + SIGTERM);
  const Files texts = files_in(tmp());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.begin()->second, "cat\ndog\n");
  EXPECT_EQ(with_text_named(got.err, tmp()),
            "lexvocab: ended by SIGTERM; w.dat is as it was; the text is kept in @TEXT@\n");
}

}  // namespace
