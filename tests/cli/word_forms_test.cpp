// --list, --add and --make on the real binary, without a terminal: a table
// of cases per form, each with the files before, the command, and all that
// it leaves: the exit status, standard output and error, and every file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "run_lexvocab.h"
#include "temp_dir.h"
#include "whole_files.h"

namespace {

using Files = std::map<std::string, std::string>;

struct FormCase {
  const char* name;
  Files before;
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string out;
  std::string err;
  Files after;  // every file in the directory; empty map with `same` means untouched
  bool same = false;
  bool utf8 = true;
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kCatDog = "cat\r\ndog\r\n";
const std::string kLong300 = std::string(300, 'a');
const std::string kE76 = [] {
  std::string e;
  for (int i = 0; i < 76; ++i) e += "\xc3\xa9";
  return e;
}();

// 20,000 numbered lines, 150 KB: more than one read ahead, so lines cross
// its ends.
std::string numbered(int count, const char* line_end) {
  std::string lines;
  // In steps: g++ 12 at -O2 warns wrongly of overlapping copies in
  // "w" + a temporary string.
  for (int i = 1; i <= count; ++i) {
    lines += 'w';
    lines += std::to_string(i);
    lines += line_end;
  }
  return lines;
}

std::string refused_word(int number, const std::string& why) {
  return "lexvocab: word " + std::to_string(number) + " " + why + "\n";
}

// clang-format off
const FormCase kListCases[] = {
    {"Words", {{"w.dat", kCatDog}}, {"--list", "w"}, "", 0, "cat\ndog\n", "", {}, true},
    {"ACrAloneEndsALineAnLfAloneIsACharacter", {{"w.dat", "a\nb\rc\r\n"}}, {"--list", "w"}, "", 0,
     "a\xe2\x97\x99" "b\nc\n", "", {}, true},
    {"ReadingStopsAtCtrlZ", {{"w.dat", "cat\r\n\x1a" "dog\r\n"}}, {"--list", "w"}, "", 0, "cat\n", "", {}, true},
    {"ALastLineWithoutItsEnd", {{"w.dat", "cat\r\ndog"}}, {"--list", "w"}, "", 0, "cat\ndog\n", "", {}, true},
    {"ALongLineGivesIts255", {{"w.dat", kLong300 + "\r\nb\r\n"}}, {"--list", "w"}, "", 0,
     std::string(255, 'a') + "\nb\n", "", {}, true},
    {"ALongFile", {{"w.dat", numbered(20000, "\r\n")}}, {"--list", "w"}, "", 0, numbered(20000, "\n"), "", {}, true},
    {"EmptyLines", {{"w.dat", "\r\n\r\n"}}, {"--list", "w"}, "", 0, "\n\n", "", {}, true},
    {"AnEmptyFile", {{"e.dat", ""}}, {"--list", "e"}, "", 0, "", "", {}, true},
    {"UpperHalfAsUnicode", {{"w.dat", "caf\x82\r\n\xe1\xff\r\n"}}, {"--list", "w"}, "", 0,
     "caf\xc3\xa9\n\xc3\x9f\xc2\xa0\n", "", {}, true},
    {"ControlBytesAsTheirPictures", {{"w.dat", "\x01\x1b\x7f\x09\r\n"}}, {"--list", "w"}, "", 0,
     "\xe2\x98\xba\xe2\x86\x90\xe2\x8c\x82\xe2\x97\x8b\n", "", {}, true},
    {"WithoutUtf8TheBytesUnchanged", {{"w.dat", "caf\x82\x01\r\n"}}, {"--list", "w"}, "", 0,
     "caf\x82\x01\n", "", {}, true, false},
    {"TheNameGetsDatAsAtThePrompt", {{"k.txt", "no\r\n"}, {"k.txt.dat", "yes\r\n"}}, {"--list", "k.txt"}, "", 0,
     "yes\n", "", {}, true},
    // The command line as every tool's: a NAME typed as the file is that
    // file; several are listed in turn, as cat does; -- ends the options.
    {"ANameEndingInDatIsTheFileItself", {{"k.dat", "yes\r\n"}, {"k.dat.dat", "no\r\n"}}, {"--list", "k.dat"}, "", 0,
     "yes\n", "", {}, true},
    {"ANameEndingInDatInCapitals", {{"K.DAT", "yes\r\n"}}, {"--list", "K.DAT"}, "", 0, "yes\n", "", {}, true},
    {"TheBackupByItsOwnName", {{"w.dat", "new\r\n"}, {"w.dat~", "old\r\n"}}, {"--list", "w.dat~"}, "", 0, "old\n", "",
     {}, true},
    {"TheBackupInCapitals", {{"W.Dat~", "old\r\n"}}, {"--list", "W.Dat~"}, "", 0, "old\n", "", {}, true},
    {"SeveralNamesInTurn", {{"a.dat", kCatDog}, {"b.dat", "emu\r\n"}}, {"--list", "a", "b.dat", "a"}, "", 0,
     "cat\ndog\nemu\ncat\ndog\n", "", {}, true},
    {"ANameThatFailsAmongSeveral", {{"a.dat", kCatDog}, {"b.dat", "emu\r\n"}}, {"--list", "a", "nope", "b"}, "", 2,
     "cat\ndog\nemu\n", "lexvocab: cannot open 'nope.dat' for reading: No such file or directory\n", {}, true},
    {"TheFirstFailureGivesTheStatus", {{"a.dat", kCatDog}, {"d.dat/x", ""}}, {"--list", "nodir/w", "d", "a"}, "", 3,
     "cat\ndog\n",
     "lexvocab: cannot open 'nodir/w.dat' for reading: No such file or directory\n"
     "lexvocab: cannot open 'd.dat' for reading: Is a directory\n", {}, true},
    {"ANameThatCannotBeTypedRefusesAllBeforeAnyIsListed", {{"a.dat", kCatDog}}, {"--list", "a", "a\tb"}, "", 1, "",
     "lexvocab: the name holds the control character TAB, which cannot be typed\n", {}, true},
    {"DashDashEndsTheOptions", {{"-x.dat", kCatDog}}, {"--list", "--", "-x"}, "", 0, "cat\ndog\n", "", {}, true},
    {"DashDashAloneIsNoName", {{"--.dat", kCatDog}}, {"--list", "--"}, "", 1, "",
     "lexvocab: --list needs a NAME (see --help)\n", {}, true},
    {"AnAccentedNameInUtf8", {{"caf\xc3\xa9.dat", "latte\r\n"}}, {"--list", "caf\xc3\xa9"}, "", 0, "latte\n", "", {},
     true},
    {"ANameCutAt79Characters", {{kE76 + ".da", "cut\r\n"}}, {"--list", kE76}, "", 0, "cut\n", "", {}, true},
    {"AMissingFile", {}, {"--list", "nope"}, "", 2, "",
     "lexvocab: cannot open 'nope.dat' for reading: No such file or directory\n", {}, true},
    {"AMissingDirectory", {}, {"--list", "nodir/w"}, "", 3, "",
     "lexvocab: cannot open 'nodir/w.dat' for reading: No such file or directory\n", {}, true},
    {"ADirectory", {{"d.dat/x", ""}}, {"--list", "d"}, "", 5, "",
     "lexvocab: cannot open 'd.dat' for reading: Is a directory\n", {}, true},
    {"ANameWithAControlCharacter", {{"w.dat", kCatDog}}, {"--list", "a\tb"}, "", 1, "",
     "lexvocab: the name holds the control character TAB, which cannot be typed\n", {}, true},
    {"ANameOutsideCodePage437", {}, {"--list", "\xc4\x81"}, "", 1, "",
     "lexvocab: the name holds U+0101 '\xc4\x81', which cannot be stored in a word file (it holds only the PC character set)\n", {}, true},
    {"ANameThatIsNotUtf8", {}, {"--list", "a\xff"}, "", 1, "",
     "lexvocab: the name is not UTF-8 at byte 2 (\\xFF)\n", {}, true},
    {"NoName", {}, {"--list"}, "", 1, "", "lexvocab: --list needs a NAME (see --help)\n", {}, true},
    {"AnUnknownOption", {}, {"--lists", "w"}, "", 1, "", "lexvocab: unexpected argument '--lists' (see --help)\n", {},
     true},
    // Nothing of the user's text reaches the terminal as a code.
    {"AC1ControlInAnArgumentIsEscaped", {}, {"--x\xc2\x9b[2J"}, "", 1, "",
     "lexvocab: unexpected argument '--x\\u{009B}[2J' (see --help)\n", {}, true},
    {"WithoutUtf8AC1ByteInAnArgumentIsEscaped", {}, {"--x\x9b[2J"}, "", 1, "",
     "lexvocab: unexpected argument '--x\\x9B[2J' (see --help)\n", {}, true, false},
    {"WithoutUtf8AC1ByteInANameIsEscaped", {}, {"--list", "a\x9b"}, "", 2, "",
     "lexvocab: cannot open 'a\\x9B.dat' for reading: No such file or directory\n", {}, true, false},
};

const FormCase kAddCases[] = {
    {"AWordGoesAtTheEnd", {{"w.dat", kCatDog}}, {"--add", "w", "emu"}, "", 0, "", "", {{"w.dat", kCatDog + "emu\r\n"}}},
    {"LinesOfStandardInput", {{"w.dat", kCatDog}}, {"--add", "w"}, "emu\nfox\r\n\nlast", 0, "", "",
     {{"w.dat", kCatDog + "emu\r\nfox\r\n\r\nlast\r\n"}}},
    {"NoInputAddsNothing", {{"w.dat", kCatDog}}, {"--add", "w"}, "", 0, "", "", {}, true},
    {"AByteOrderMarkIsNoPartOfTheFirstWord", {{"w.dat", kCatDog}}, {"--add", "w"}, "\xef\xbb\xbf" "emu\r\n", 0, "", "",
     {{"w.dat", kCatDog + "emu\r\n"}}},
    {"ACtrlZTailIsCutAtTheOpen", {{"w.dat", "cat\r\n\x1a" "junk"}}, {"--add", "w", "emu"}, "", 0, "", "",
     {{"w.dat", "cat\r\nemu\r\n"}}},
    {"ACtrlZTailIsCutWithNoWordToo", {{"w.dat", "cat\r\n\x1a"}}, {"--add", "w"}, "", 0, "", "", {{"w.dat", "cat\r\n"}}},
    {"ACtrlZFartherBackStays", {{"w.dat", "cat\r\n\x1a" + std::string(200, 'x')}}, {"--add", "w", "emu"}, "", 0, "", "",
     {{"w.dat", "cat\r\n\x1a" + std::string(200, 'x') + "emu\r\n"}}},
    {"AWordOf126", {{"w.dat", ""}}, {"--add", "w", std::string(126, 'q')}, "", 0, "", "",
     {{"w.dat", std::string(126, 'q') + "\r\n"}}},
    {"AWordOver126IsRefusedNotCut", {{"w.dat", kCatDog}}, {"--add", "w", "emu", std::string(127, 'q')}, "", 1, "",
     refused_word(2, "is longer than 126 characters, the most a typed word holds"), {}, true},
    {"AnEmptyWord", {{"w.dat", ""}}, {"--add", "w", ""}, "", 0, "", "", {{"w.dat", "\r\n"}}},
    {"Utf8InCodePage437", {{"w.dat", ""}}, {"--add", "w", "caf\xc3\xa9", "\xc3\x9f\xc2\xa0"}, "", 0, "", "",
     {{"w.dat", "caf\x82\r\n\xe1\xff\r\n"}}},
    {"WithoutUtf8TheBytesUnchanged", {{"w.dat", ""}}, {"--add", "w"}, "caf\x82\n", 0, "", "",
     {{"w.dat", "caf\x82\r\n"}}, false, false},
    {"AMissingFileIsNotMade", {}, {"--add", "nope", "x"}, "", 2, "",
     "lexvocab: cannot open 'nope.dat' for appending: No such file or directory\n", {}, true},
    {"AControlCharacterRefusesAll", {{"w.dat", kCatDog}}, {"--add", "w", "emu", "a\tb"}, "", 1, "",
     refused_word(2, "holds the control character TAB, which cannot be typed"), {}, true},
    {"AnEscapeCodeIsShownAsText", {{"w.dat", kCatDog}}, {"--add", "w"}, "emu\n\x1b[2J\n", 1, "",
     refused_word(2, "holds the control character ESC, which cannot be typed"), {}, true},
    {"ALoneCrInALine", {{"w.dat", kCatDog}}, {"--add", "w"}, "a\rb\n", 1, "",
     refused_word(1, "holds the control character CR, which cannot be typed"), {}, true},
    {"InvalidUtf8RefusesAll", {{"w.dat", kCatDog}}, {"--add", "w"}, "emu\nfox\nab\xc3(\n", 1, "",
     refused_word(3, "is not UTF-8 at byte 3 (\\xC3)"), {}, true},
    {"OutsideCodePage437RefusesAll", {{"w.dat", kCatDog}}, {"--add", "w", "\xe2\x82\xac"}, "", 1, "",
     refused_word(1, "holds U+20AC '\xe2\x82\xac', which cannot be stored in a word file (it holds only the PC character set)"), {}, true},
    {"ABidiOverrideIsNamedNotShown", {{"w.dat", kCatDog}}, {"--add", "w", "ab\xe2\x80\xae" "cd"}, "", 1, "",
     refused_word(1, "holds U+202E (RLO), which cannot be stored in a word file (it holds only the PC character set)"), {}, true},
    {"APictureIsNoCharacterToType", {{"w.dat", kCatDog}}, {"--add", "w", "\xe2\x98\xba"}, "", 1, "",
     refused_word(1, "holds U+263A '\xe2\x98\xba', which cannot be stored in a word file (it holds only the PC character set)"), {}, true},
    {"WithoutUtf8ControlsAreRefusedToo", {{"w.dat", kCatDog}}, {"--add", "w", "a\x7f"}, "", 1, "",
     refused_word(1, "holds the control character DEL, which cannot be typed"), {}, true, false},
    {"NoName", {}, {"--add"}, "", 1, "", "lexvocab: --add needs a NAME (see --help)\n", {}, true},
    {"ANameEndingInDatIsTheFileItself", {{"w.dat", kCatDog}}, {"--add", "--", "w.dat", "emu"}, "", 0, "", "",
     {{"w.dat", kCatDog + "emu\r\n"}}},
};

const FormCase kMakeCases[] = {
    {"Words", {}, {"--make", "w", "cat", "dog"}, "", 0, "", "", {{"w.dat", kCatDog}}},
    {"LinesOfStandardInput", {}, {"--make", "w"}, "cat\r\ndog\n\n", 0, "", "", {{"w.dat", kCatDog + "\r\n"}}},
    {"NoWordsMakeAnEmptyFile", {}, {"--make", "w"}, "", 0, "", "", {{"w.dat", ""}}},
    {"AByteOrderMarkIsNoPartOfTheFirstWord", {}, {"--make", "w"}, "\xef\xbb\xbf" "cat\r\ndog\r\n", 0, "", "",
     {{"w.dat", kCatDog}}},
    {"AWordOf20", {}, {"--make", "w", std::string(20, 'q')}, "", 0, "", "",
     {{"w.dat", std::string(20, 'q') + "\r\n"}}},
    {"AWordOver20IsRefusedNotCut", {{"w.dat", "old\r\n"}}, {"--make", "w"}, "cat\n" + std::string(21, 'q') + "\n", 1,
     "", refused_word(2, "is longer than 20 characters, the most a word of a new file holds"), {}, true},
    {"AWideCharacterPast20IsRefused", {}, {"--make", "w", kE76.substr(0, 42)}, "", 1, "",
     refused_word(1, "is longer than 20 characters, the most a word of a new file holds"), {}, true},
    {"TheOldWordsAreKept", {{"w.dat", "old\r\n"}}, {"--make", "w", "new"}, "", 0, "", "",
     {{"w.dat", "new\r\n"}, {"w.dat~", "old\r\n"}}},
    {"Utf8InCodePage437", {}, {"--make", "caf\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, "", 0, "", "",
     {{"caf\xc3\xa9.dat", "\x82t\x82\r\n"}}},
    {"WithoutUtf8TheBytesAndTheNameUnchanged", {}, {"--make", "caf\x82"}, "\x82t\x82\n", 0, "", "",
     {{"caf\x82.dat", "\x82t\x82\r\n"}}, false, false},
    {"AMissingDirectory", {}, {"--make", "nodir/w", "x"}, "", 3, "",
     "lexvocab: cannot create 'nodir/w.dat': No such file or directory\n", {}, true},
    {"ARefusedWordLeavesTheOldFileAndMakesNoBackup", {{"w.dat", "old\r\n"}}, {"--make", "w", "a\nb"}, "", 1, "",
     refused_word(1, "holds the control character LF, which cannot be typed"), {}, true},
    {"NoName", {}, {"--make"}, "", 1, "", "lexvocab: --make needs a NAME (see --help)\n", {}, true},
    {"DashDashEndsTheOptions", {}, {"--make", "t", "--", "-dash"}, "", 0, "", "", {{"t.dat", "-dash\r\n"}}},
    {"DashDashBeforeTheName", {}, {"--make", "--", "-t", "cat"}, "", 0, "", "", {{"-t.dat", "cat\r\n"}}},
    {"ASecondDashDashIsAWord", {}, {"--make", "t", "--", "--"}, "", 0, "", "", {{"t.dat", "--\r\n"}}},
    {"ANameEndingInDatIsTheFileItself", {}, {"--make", "t.DAT", "cat"}, "", 0, "", "", {{"t.DAT", "cat\r\n"}}},
};
// clang-format on

std::vector<std::string> numbers(int count) {
  std::vector<std::string> words;
  for (int i = 1; i <= count; ++i) words.push_back(std::to_string(i));
  return words;
}

class CliForm : public testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override { chmod(dir_.c_str(), 0755); }  // for nobody to pass through

  void put(const Files& files) {
    for (const auto& [name, bytes] : files) {
      const std::filesystem::path path = dir_ / name;
      std::filesystem::create_directories(path.parent_path());
      if (name.ends_with("/x")) continue;  // a directory alone
      put_bytes(path, bytes);
    }
  }
  Files all_files() const {
    Files found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
      if (entry.is_regular_file()) found[entry.path().lexically_relative(dir_).string()] = bytes_of(entry.path());
    return found;
  }
  void check(const FormCase& c, Invocation how = {}) {
    put(c.before);
    const Files before = all_files();
    how.args = c.args;
    how.input = c.input;
    how.utf8 = c.utf8;
    const Outcome got = run_lexvocab(dir_, how);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(all_files(), c.same ? before : c.after);
  }

  const TempDir folder_{"cli"};
  const std::filesystem::path dir_ = folder_.path();
};

class CliList : public CliForm {};
class CliAdd : public CliForm {
 protected:
  // Root may write anything: the call runs as nobody, on a file nobody may
  // write, and fails where Add would, before a word is written.
  void check_read_only_as_nobody(Invocation how) {
    how.as_nobody = true;
    put({{"ro.dat", kCatDog}});
    chmod((dir_ / "ro.dat").c_str(), 0444);
    check({"ReadOnly",
           {},
           {"--add", "ro", "emu"},
           "",
           5,
           "",
           "lexvocab: cannot open 'ro.dat' for appending: Permission denied\n",
           {},
           true},
          how);
  }
};
class CliMake : public CliForm {};

TEST_P(CliList, AsDisplayReads) { check(GetParam()); }
TEST_P(CliAdd, AsAddWrites) { check(GetParam()); }
TEST_P(CliMake, AsMakeANewFileWrites) { check(GetParam()); }

auto name_of = [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, CliList, testing::ValuesIn(kListCases), name_of);
INSTANTIATE_TEST_SUITE_P(Cases, CliAdd, testing::ValuesIn(kAddCases), name_of);
INSTANTIATE_TEST_SUITE_P(Cases, CliMake, testing::ValuesIn(kMakeCases), name_of);

// Fifty words are a new file's most; the fifty-first refuses the whole call
// before the old file is touched.
TEST_F(CliMake, FiftyWordsAtMost) {
  std::string fifty;
  for (const std::string& w : numbers(50)) fifty += w + "\r\n";
  std::vector<std::string> args = {"--make", "w"};
  for (const std::string& w : numbers(50)) args.push_back(w);
  check({"Fifty", {}, args, "", 0, "", "", {{"w.dat", fifty}}});
  std::string lines;
  for (const std::string& w : numbers(51)) lines += w + "\n";
  check({"FiftyOne",
         {},
         {"--make", "w"},
         lines,
         1,
         "",
         "lexvocab: a new file takes at most 50 words; 51 were given\n",
         {},
         true});
}

// Beyond fifty, standard input is read no further than the word past the
// fifty, and the refusal says whether more followed it.
TEST_F(CliMake, StandardInputIsReadNoFurtherThanTheWordPastTheFifty) {
  std::string lines;
  for (const std::string& w : numbers(1000)) lines += w + "\n";
  check({"AThousand",
         {{"w.dat", "old\r\n"}},
         {"--make", "w"},
         lines,
         1,
         "",
         "lexvocab: a new file takes at most 50 words; more than 51 were given\n",
         {},
         true});
}

// Standard input of any size: an endless one is refused at its first byte
// that decides, a line of any length is cut and still checked to its end,
// and a million words are added whole through a temporary file that
// leaves nothing behind. (The memory each takes is shown in bench/.)
TEST_F(CliForm, EndlessNulsAreRefusedAtOnce) {
  for (const char* form : {"--add", "--make"}) {
    SCOPED_TRACE(form);
    put({{"w.dat", kCatDog}});
    const Files before = all_files();
    Invocation how;
    how.args = {form, "w"};
    how.input_file = "/dev/zero";
    const Outcome got = run_lexvocab(dir_, how);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, refused_word(1, "holds the control character NUL, which cannot be typed"));
    EXPECT_EQ(all_files(), before);
  }
}

// A line of any length is refused at its first character too many, and
// nothing of it beyond is read to decide.
TEST_F(CliAdd, ALineOf200MegabytesIsRefusedAtItsFirstCharacterTooMany) {
  std::string line;
  line.resize(200'000'000, 'a');
  check({"Refused",
         {{"w.dat", kCatDog}},
         {"--add", "w"},
         "cat\n" + line + "\xff\nend\n",
         1,
         "",
         refused_word(2, "is longer than 126 characters, the most a typed word holds"),
         {},
         true});
}

TEST_F(CliAdd, AMillionWordsAreAddedWholeAndTheTemporaryFileIsGone) {
  std::string lines;
  std::string added = kCatDog;
  for (int i = 0; i < 1'000'000; ++i) {
    const std::string word = 'w' + std::to_string(i);
    lines += word + "\n";
    added += word + "\r\n";
  }
  const std::filesystem::path temporary = dir_ / "tmp";
  std::filesystem::create_directory(temporary);
  put({{"w.dat", kCatDog}});
  Invocation how;
  how.args = {"--add", "w"};
  how.input = lines;
  how.env = {{"TMPDIR", temporary.string()}};
  const Outcome got = run_lexvocab(dir_, how);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(bytes_of(dir_ / "w.dat") == added) << "the words are not all there, in order";
  EXPECT_TRUE(std::filesystem::is_empty(temporary));

  // Where no temporary file can be made, the call is refused and the word
  // file is as it was.
  how.env = {{"TMPDIR", (dir_ / "none").string()}};
  put({{"w.dat", kCatDog}});
  const Outcome refused = run_lexvocab(dir_, how);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "lexvocab: cannot keep the words in a temporary file in '" + (dir_ / "none").string() +
                             "': No such file or directory\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat"), kCatDog);
}

// The file-size limit takes the temporary file's one block only in part:
// the call is refused before the word file is touched, not carried on
// with the words that did not fit left out.
TEST_F(CliAdd, ATemporaryFileTheFileSizeLimitCutsShortRefusesTheCall) {
  std::string lines;
  for (int i = 0; i < 104'858; ++i) lines += 'w' + std::to_string(1'000'000 + i) + "\n";
  const std::filesystem::path temporary = dir_ / "tmp";
  std::filesystem::create_directory(temporary);
  put({{"w.dat", ""}});
  Invocation how;
  how.args = {"--add", "w"};
  how.input = lines;
  how.env = {{"TMPDIR", temporary.string()}};
  how.file_size_limit = 1'000'000;
  const Outcome got = run_lexvocab(dir_, how);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err,
            "lexvocab: cannot keep the words in a temporary file in '" + temporary.string() + "': File too large\n");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "w.dat"), 0u) << "the word file was written";
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST_F(CliAdd, AFileThatMayNotBeWrittenIsAccessDenied) { check_read_only_as_nobody({}); }

// The same with the binary in a folder of mode 0700, as a build in root's
// home is: nobody cannot reach it, and the run must not depend on that.
TEST_F(CliAdd, AFileThatMayNotBeWrittenIsAccessDeniedWithTheBuildOutOfNobodysReach) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as nobody";
  const TempDir unreachable("unreachable");  // mode 0700, as mkdtemp makes it
  Invocation how;
  how.binary = unreachable.path() / "lexvocab";
  std::filesystem::copy_file(LEXVOCAB_BINARY, how.binary);
  check_read_only_as_nobody(how);
}

// Run as nobody in a folder `sub` of nobody's, whose mode decides: the
// kernel's own answer to each request, and Make's backup wherever the
// folder takes new files, even where it may not be read.
struct NobodysFolder {
  const char* name;
  mode_t mode;
  std::vector<std::string> args;
  int status;
  std::string err;
  Files after;  // in sub
  friend void PrintTo(const NobodysFolder& c, std::ostream* os) { *os << c.name; }
};

const NobodysFolder kNobodysFolders[] = {
    {"ACreateTheFolderRefuses",
     0555,
     {"--make", "sub/a", "x"},
     5,
     "lexvocab: cannot create 'sub/a.dat': Permission denied\n",
     {{"w.dat", kCatDog}}},
    {"ABackupInAFolderThatMayNotBeRead",
     0311,
     {"--make", "sub/w", "gnu"},
     0,
     "",
     {{"w.dat", "gnu\r\n"}, {"w.dat~", kCatDog}}},
    {"ANewFileInAFolderThatMayNotBeRead",
     0311,
     {"--make", "sub/n", "gnu"},
     0,
     "",
     {{"w.dat", kCatDog}, {"n.dat", "gnu\r\n"}}},
};

class CliNobodysFolder : public testing::TestWithParam<NobodysFolder> {
 protected:
  void SetUp() override { chmod(dir_.c_str(), 0755); }  // for nobody to pass through
  const TempDir folder_{"cli"};
  const std::filesystem::path dir_ = folder_.path();
};

TEST_P(CliNobodysFolder, GivesTheKernelsAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as nobody";
  const NobodysFolder& c = GetParam();
#if !defined(__linux__) || defined(LEXVOCAB_PORTABLE)
  if ((c.mode & 0444) == 0) GTEST_SKIP() << "the portable walk needs read access to each folder on the way";
#endif
  const std::filesystem::path sub = dir_ / "sub";
  std::filesystem::create_directory(sub);
  put_bytes(sub / "w.dat", kCatDog);
  ASSERT_EQ(::chown(sub.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((sub / "w.dat").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(sub.c_str(), c.mode), 0);
  Invocation how;
  how.args = c.args;
  how.as_nobody = true;
  const Outcome got = run_lexvocab(dir_, how);
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.err, c.err);
  Files in_sub;
  for (const auto& entry : std::filesystem::directory_iterator(sub))
    in_sub[entry.path().filename().string()] = bytes_of(entry.path());
  EXPECT_EQ(in_sub, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliNobodysFolder, testing::ValuesIn(kNobodysFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// A word file exactly as large as the file-size limit is made anew: only a
// limit below its size refuses the backup.
TEST_F(CliMake, AFileExactlyAtTheFileSizeLimitIsMadeAnew) {
  std::string words;
  for (int i = 1000; i < 1128; ++i) words += "wd" + std::to_string(i) + "\r\n";
  Invocation how;
  how.file_size_limit = words.size();
  check(
      {"AtTheLimit", {{"w.dat", words}}, {"--make", "w", "x"}, "", 0, "", "", {{"w.dat", "x\r\n"}, {"w.dat~", words}}},
      how);
}

// A full disk (the file-size limit, whose signal the program must not die
// of) ends with 101 and the reason, as on the screen.
TEST_F(CliAdd, AFullDiskIs101) {
  Invocation how;
  how.file_size_limit = kCatDog.size();
  put({{"w.dat", kCatDog}});
  const Files before = all_files();
  how.args = {"--add", "w", "emu"};
  const Outcome got = run_lexvocab(dir_, how);
  EXPECT_EQ(got.status, 101);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.starts_with("lexvocab: cannot write to 'w.dat'")) << got.err;
  EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
  EXPECT_EQ(all_files(), before);
}

TEST_F(CliMake, AFullDiskIs101) {
  Invocation how;
  how.file_size_limit = 4;
  how.args = {"--make", "w", "cat", "dog"};
  const Outcome got = run_lexvocab(dir_, how);
  EXPECT_EQ(got.status, 101);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.starts_with("lexvocab: cannot write to 'w.dat'")) << got.err;
}

// Standard output holds only the words: when it cannot take them, that is
// a failure with a line of its own.
// Of several NAMEs, the first that meets the full output ends them all:
// one line, not one for each.
TEST_F(CliList, AFullStandardOutputIsAFailure) {
  put({{"w.dat", kCatDog}, {"v.dat", kCatDog}});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list", "w"}, std::vector<std::string>{"--list", "w", "v", "nope"}}) {
    Invocation how;
    how.args = args;
    how.output = Invocation::Output::DevFull;
    const Outcome got = run_lexvocab(dir_, how);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "lexvocab: cannot write to standard output: No space left on device\n");
  }
}

// A word file that is a FIFO whose reader has gone fails the write with
// its number, as on the screen, rather than ending the program by SIGPIPE
// as if all had gone well. The reader opens and closes at once, and more
// words follow than the FIFO holds, so a write meets the closed end
// whenever the close comes.
TEST_F(CliAdd, AFifoWhoseReaderHasGoneIs162) {
  const std::filesystem::path fifo = dir_ / "f.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::thread reader([&fifo] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
  });
  Invocation how;
  how.args = {"--add", "f"};
  for (int i = 0; i < 100000; ++i) how.input += "word" + std::to_string(i) + "\n";
  const Outcome got = run_lexvocab(dir_, how);
  reader.join();
  EXPECT_EQ(got.status, 162);
  EXPECT_EQ(got.err, "lexvocab: cannot write to 'f.dat': Broken pipe\n");
}

// Standard output ends --list as it ends any filter: quietly, by SIGPIPE.
TEST_F(CliList, AReaderThatHasSeenEnoughEndsItQuietly) {
  std::string words;
  for (int i = 0; i < 100000; ++i) words += "word" + std::to_string(i) + "\r\n";
  put({{"w.dat", words}});
  Invocation how;
  how.args = {"--list", "w"};
  how.output = Invocation::Output::ClosedPipe;
  const Outcome got = run_lexvocab(dir_, how);
  EXPECT_EQ(got.status, 128 + SIGPIPE);
  EXPECT_EQ(got.err, "");
}

// A descriptor of 0, 1 and 2 closed at the start is an empty input or a
// discarding output, as /dev/null would be; a word file never takes its
// number, so no reason line lands among the words.
enum class Closed { Input, Output, Error };

struct ClosedCase {
  FormCase form;
  Closed closed;
  std::optional<rlim_t> file_size_limit = std::nullopt;
};

const ClosedCase kClosedCases[] = {
    {{"ErrorClosedWhileAWriteIsTakenInPart",
      {{"x.dat", "cat\r\n"}},
      {"--add", "x", std::string(126, 'w')},
      "",
      101,
      "",
      "",
      {},
      true},
     Closed::Error,
     105},
    {{"ErrorClosedAMadeFileHoldsItsWordsAlone", {}, {"--make", "y", "new"}, "", 0, "", "", {{"y.dat", "new\r\n"}}},
     Closed::Error},
    {{"InputClosedAddsNothing", {{"x.dat", kCatDog}}, {"--add", "x"}, "", 0, "", "", {}, true}, Closed::Input},
    {{"OutputClosedListsToNowhere", {{"x.dat", kCatDog}}, {"--list", "x"}, "", 0, "", "", {}, true}, Closed::Output},
    {{"OutputClosedHelpsNowhere", {}, {"--help"}, "", 0, "", "", {}, true}, Closed::Output},
};

class CliClosed : public CliForm {};

TEST_F(CliClosed, ADescriptorClosedAtTheStartIsDevNull) {
  for (const ClosedCase& c : kClosedCases) {
    SCOPED_TRACE(c.form.name);
    Invocation how;
    how.input_closed = c.closed == Closed::Input;
    if (c.closed == Closed::Output) how.output = Invocation::Output::Closed;
    how.error_closed = c.closed == Closed::Error;
    how.file_size_limit = c.file_size_limit;
    check(c.form, how);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
  }
}

// Files the program itself could have made: at most 50 words of at most 20
// characters, of bytes 32-126 and 128-255. Listed and made anew, on either
// locale, they come back byte for byte.
std::vector<std::string> files_the_program_makes() {
  // Every byte a word may hold: 32-126 and 128-255.
  constexpr std::size_t kWordBytes = 223;
  std::string every(kWordBytes, ' ');
  for (std::size_t i = 0; i < kWordBytes; ++i) every[i] = static_cast<char>(i < 95 ? 32 + i : 33 + i);
  std::vector<std::string> files = {"", "\r\n", "cat\r\n\r\ndog\r\n"};
  std::string file;
  for (std::size_t at = 0; at < every.size(); at += 20) file += every.substr(at, 20) + "\r\n";
  files.push_back(file);  // 12 words holding all 223 characters
  std::string full;
  unsigned seed = 7;
  for (int w = 0; w < 50; ++w) {
    std::string word;
    for (int i = 0; i < 20; ++i) {
      seed = seed * 1103515245u + 12345u;
      word += every[(seed >> 16) % kWordBytes];
    }
    full += word + "\r\n";
  }
  files.push_back(full);  // the most a new file holds
  return files;
}

TEST_F(CliForm, ListThenMakeGivesTheSameBytes) {
  for (const bool utf8 : {true, false}) {
    for (const std::string& bytes : files_the_program_makes()) {
      put_bytes(dir_ / "a.dat", bytes);
      std::filesystem::remove(dir_ / "b.dat");
      Invocation list;
      list.args = {"--list", "a"};
      list.utf8 = utf8;
      const Outcome listed = run_lexvocab(dir_, list);
      ASSERT_EQ(listed.status, 0) << listed.err;
      Invocation make;
      make.args = {"--make", "b"};
      make.utf8 = utf8;
      make.input = listed.out;
      const Outcome made = run_lexvocab(dir_, make);
      ASSERT_EQ(made.status, 0) << made.err;
      EXPECT_EQ(bytes_of(dir_ / "b.dat"), bytes) << (utf8 ? "UTF-8" : "C") << " locale";
    }
  }
}

// A file that Add made (more than fifty words, or words longer than
// twenty) is refused by --make, which never makes a file that differs.
TEST_F(CliForm, ListThenMakeOfAFileAddMadeIsRefusedWithTheFileAsItWas) {
  std::string fifty_one;
  for (const std::string& w : numbers(51)) fifty_one += w + "\r\n";
  for (const std::string& bytes : {fifty_one, kCatDog + std::string(21, 'a') + "\r\n"}) {
    put_bytes(dir_ / "a.dat", bytes);
    put_bytes(dir_ / "b.dat", "old\r\n");
    Invocation list;
    list.args = {"--list", "a"};
    const Outcome listed = run_lexvocab(dir_, list);
    ASSERT_EQ(listed.status, 0) << listed.err;
    Invocation make;
    make.args = {"--make", "b"};
    make.input = listed.out;
    const Outcome made = run_lexvocab(dir_, make);
    EXPECT_EQ(made.status, 1);
    EXPECT_NE(made.err, "");
    EXPECT_EQ(bytes_of(dir_ / "b.dat"), "old\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.dat~"));
  }
}

// A terminal on standard input is never touched: its modes stay, nothing
// is written to it, and it is read as lines like any other input.
TEST_F(CliForm, ATerminalOnStandardInputGetsNothing) {
  put_bytes(dir_ / "w.dat", kCatDog);
  Invocation list;
  list.args = {"--list", "w"};
  list.terminal_input = true;
  const Outcome listed = run_lexvocab(dir_, list);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "cat\ndog\n");
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.terminal, "");
  EXPECT_TRUE(listed.terminal_modes_kept);

  Invocation add;
  add.args = {"--add", "w"};
  add.input = "emu\n";
  add.terminal_input = true;
  const Outcome added = run_lexvocab(dir_, add);
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "");
  EXPECT_EQ(added.terminal, "emu\r\n") << "the terminal's own echo, and nothing from the program";
  EXPECT_TRUE(added.terminal_modes_kept);
  EXPECT_EQ(bytes_of(dir_ / "w.dat"), kCatDog + "emu\r\n");
}

}  // namespace
