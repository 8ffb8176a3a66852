// The words a form is given, taken from standard input a read at a time:
// what each input gives however the reads split it, how little of an
// endless input is read, the temporary file the lines wait in once they
// are many, and what a kill between the word file's writes leaves.

#include "given_words.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "form_calls.h"
#include "form_steps.h"
#include "line_spool.h"
#include "runtime.h"
#include "word_checks.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

// Standard input as the test gives it, and faults in the temporary file.
struct InputSeam {
  std::string input;
  std::size_t at = 0;
  std::size_t chunk = 0;  // the most one read gives; 0: all it asks for
  std::string endless;    // given again and again once `input` is used up
  int reads = 0;          // of standard input
  std::vector<int> open_flags;
  std::vector<std::string> temporary_names;  // made by mkstemp
  std::vector<std::string> unlinked;
  // The temporary file's call that fails, with `errnum`: the open of an
  // unnamed one, every call that makes one, the write numbered `skip`, or
  // the read back numbered `skip`.
  enum class Fault { None, Unnamed, Make, Write, ReadBack } fault = Fault::None;
  int errnum = 0;
  int skip = 0;
  int writes = 0;
  int reads_back = 0;
  std::size_t write_limit = 0;  // the most one write to the temporary file takes; 0: all it is given
};
InputSeam input_seam;

ssize_t seam_read(int fd, void* buf, size_t count) {
  InputSeam& s = input_seam;
  if (fd != STDIN_FILENO) {
    if (s.fault == InputSeam::Fault::ReadBack && s.reads_back++ == s.skip) {
      errno = s.errnum;
      return -1;
    }
    return ::read(fd, buf, count);
  }
  ++s.reads;
  if (s.chunk != 0) count = std::min(count, s.chunk);
  auto* to = static_cast<char*>(buf);
  if (s.at < s.input.size()) {
    const std::size_t n = std::min(count, s.input.size() - s.at);
    std::copy_n(s.input.data() + s.at, n, to);
    s.at += n;
    return static_cast<ssize_t>(n);
  }
  if (s.endless.empty()) return 0;
  for (std::size_t i = 0; i < count; ++i) to[i] = s.endless[i % s.endless.size()];
  return static_cast<ssize_t>(count);
}
int seam_open(const char* path, int flags, mode_t mode) {
  input_seam.open_flags.push_back(flags);
  if (input_seam.fault == InputSeam::Fault::Unnamed || input_seam.fault == InputSeam::Fault::Make) {
    errno = input_seam.errnum;
    return -1;
  }
  return ::open(path, flags, mode);
}
int seam_mkstemp(char* pattern) {
  if (input_seam.fault == InputSeam::Fault::Make) {
    errno = input_seam.errnum;
    return -1;
  }
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) input_seam.temporary_names.emplace_back(pattern);
  return fd;
}
int seam_unlink(const char* path) {
  input_seam.unlinked.emplace_back(path);
  return ::unlink(path);
}
ssize_t seam_write(int fd, const void* buf, size_t count) {
  const int number = input_seam.writes++;
  if (input_seam.fault == InputSeam::Fault::Write && number == input_seam.skip) {
    errno = input_seam.errnum;
    return -1;
  }
  if (input_seam.write_limit != 0) count = std::min(count, input_seam.write_limit);
  return ::write(fd, buf, count);
}

const FormCalls kSeamCalls{seam_open, seam_mkstemp, seam_unlink, seam_read, seam_write, ::lseek, ::close, ::isatty};

class GivenWords : public WordFileTest {
 protected:
  void SetUp() override {
    WordFileTest::SetUp();
    input_seam = InputSeam{};
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", temporary_.path().c_str(), 1);
  }
  void TearDown() override {
    WordFileTest::TearDown();
    if (old_tmpdir_)
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  // What `input` on standard input gives: the refusal, or the word file
  // that adding its words to "old\r\n" makes.
  std::string outcome(const std::string& input, std::size_t chunk, bool utf8, const WordRules& rules) {
    input_seam.input = input;
    input_seam.at = 0;
    input_seam.chunk = chunk;
    LineSpool lines(kSeamCalls);
    WordChecks words(utf8, rules, lines);
    if (const auto why = take_words({}, words, kSeamCalls)) return "refused: " + *why;
    return added_to_old(lines);
  }
  std::string added_to_old(LineSpool& lines) {
    put_bytes(path_, "old\r\n");
    TextFile file;
    file.bind(path_);
    try {
      add_words(file, lines);
    } catch (const ProgramEnd& end) {
      file.close();  // the test process keeps no descriptor
      INOUTRES = 0;
      return "ended with " + std::to_string(end.exit_status);
    }
    return bytes_of(path_);
  }
  bool temporary_folder_is_empty() const { return std::filesystem::is_empty(temporary_.path()); }

  TempDir temporary_{"tmpdir"};
  std::optional<std::string> old_tmpdir_;
};

// Megabytes compared: a difference is shown by where it starts, never as
// a diff of the whole.
testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return testing::AssertionSuccess();
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(differ.first - got.begin());
  return testing::AssertionFailure() << got.size() << " bytes where " << expected.size() << " were expected; from byte "
                                     << at << ": '" << got.substr(at, 40) << "' where '" << expected.substr(at, 40)
                                     << "'";
}

// Whether `left` is the whole lines at the head of `all`.
testing::AssertionResult whole_lines_of(const std::string& all, const std::string& left) {
  if (!left.empty() && !left.ends_with("\r\n")) return testing::AssertionFailure() << "ends in a part line";
  return same_bytes(left, all.substr(0, left.size()));
}

std::string refused_word(int number, const std::string& why) {
  return "refused: word " + std::to_string(number) + " " + why;
}

struct SplitCase {
  const char* name;
  std::string input;
  bool utf8;
  WordRules rules;
  std::string outcome;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kOld = "old\r\n";
const std::string kTooLongTyped = refused_word(1, "is longer than 126 characters, the most a typed word holds");
const std::string kE125 = [] {
  std::string e;
  for (int i = 0; i < 125; ++i) e += "\xc3\xa9";
  return e;
}();

// clang-format off: one case a row
const SplitCase kSplitCases[] = {
    {"LfCrLfAnEmptyLineAndNoLastLineEnd", "emu\nfox\r\n\nlast", true, kAddedWords, kOld + "emu\r\nfox\r\n\r\nlast\r\n"},
    {"Utf8CharactersOfTwoAndThreeBytes", "caf\xc3\xa9\r\n\xe2\x96\x91\xc3\x9f\n", true, kAddedWords,
     kOld + "caf\x82\r\n\xb0\xe1\r\n"},
    // A word longer than its form takes is refused at its first character
    // too many, never cut; a fault further on is never reached.
    {"TheLongestTypedWordIsKept", std::string(126, 'a') + "\n", true, kAddedWords,
     kOld + std::string(126, 'a') + "\r\n"},
    {"AWordLongerThanTypedIsRefused", std::string(127, 'a') + "\n", true, kAddedWords, kTooLongTyped},
    {"AUtf8CharacterPastTheLongestIsRefused",
     std::string(125, 'a') + "\xc3\xa9\xc3\xa9"
                             "b\n",
     true, kAddedWords, kTooLongTyped},
    {"ABadByteAfterTheLongestIsNotReached", std::string(130, 'a') + "\xc3(\n", true, kAddedWords, kTooLongTyped},
    {"ABadByteWithinTheLongestIsNamedByItsPlace", kE125 + "\xc3(\n", true, kAddedWords,
     refused_word(1, "is not UTF-8 at byte 251 (\\xC3)")},
    {"AUtf8CharacterCutShortByTheEnd", "ok\nab\xe2\x96", true, kAddedWords,
     refused_word(2, "is not UTF-8 at byte 3 (\\xE2)")},
    {"ACharacterOutsideCodePage437", "a\nb\xe2\x82\xac\n", true, kAddedWords,
     refused_word(
         2, "holds U+20AC '\xe2\x82\xac', which cannot be stored in a word file (it holds only the PC character set)")},
    {"ALoneCr", "a\rb\n", true, kAddedWords, refused_word(1, "holds the control character CR, which cannot be typed")},
    {"ACrAtTheVeryEnd", "a\nb\r", true, kAddedWords,
     refused_word(2, "holds the control character CR, which cannot be typed")},
    {"TwoCrsBeforeTheLf", "a\r\r\n", true, kAddedWords,
     refused_word(1, "holds the control character CR, which cannot be typed")},
    // Some editors start a UTF-8 text with a byte-order mark, in whichever
    // reads it comes: it is no part of the first word, and only there.
    {"AByteOrderMarkAtTheStartIsDropped",
     "\xef\xbb\xbf"
     "cat\ndog\n",
     true, kAddedWords, kOld + "cat\r\ndog\r\n"},
    {"AByteOrderMarkAloneGivesNoWords", "\xef\xbb\xbf", true, kAddedWords, kOld},
    {"AByteOrderMarkCutShortIsNotUtf8", "\xef\xbb", true, kAddedWords,
     refused_word(1, "is not UTF-8 at byte 1 (\\xEF)")},
    {"AByteOrderMarkLaterIsRefused",
     "cat\n\xef\xbb\xbf"
     "dog\n",
     true, kAddedWords,
     refused_word(2, "holds U+FEFF (BOM), which cannot be stored in a word file (it holds only the PC character set)")},
    {"WithoutUtf8TheMarkIsItsBytes",
     "\xef\xbb\xbf"
     "cat\n",
     false, kAddedWords,
     kOld + "\xef\xbb\xbf"
            "cat\r\n"},
    {"WithoutUtf8EveryByteIsACharacter", "caf\x82\xe2\n", false, kAddedWords, kOld + "caf\x82\xe2\r\n"},
    {"ANewFileTakesWordsOf20", std::string(20, 'q') + "\r\n", true, kNewFileWords,
     kOld + std::string(20, 'q') + "\r\n"},
    {"ANewFileRefusesAWordOf21", "cat\r\n" + std::string(21, 'q') + "\r\n", true, kNewFileWords,
     refused_word(2, "is longer than 20 characters, the most a word of a new file holds")},
};
// clang-format on

class SplitInput : public GivenWords, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitInput, GivesTheSameWordsHoweverTheReadsSplitIt) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(outcome(c.input, 0, c.utf8, c.rules), c.outcome) << "all in one read";
  for (std::size_t chunk = 1; chunk < c.input.size(); ++chunk)
    EXPECT_EQ(outcome(c.input, chunk, c.utf8, c.rules), c.outcome) << "reads of " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitInput, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A line longer than a read is refused in the read that holds its first
// character too many: what follows is never read.
TEST_F(GivenWords, ALineLongerThanAReadIsRefusedInItsFirstRead) {
  const std::string input = "first\n" + std::string(300000, 'x') + "\xff\n";
  EXPECT_EQ(outcome(input, 0, true, kAddedWords),
            refused_word(2, "is longer than 126 characters, the most a typed word holds"));
  EXPECT_EQ(input_seam.reads, 1);
}

// An input without end is read only as far as it decides.
struct EndlessCase {
  const char* name;
  std::string input;
  std::string endless;
  WordRules rules;
  std::string outcome;
  int reads;
  friend void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }
};

std::string numbered_lines(int count, const char* end = "\n") {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + end;
  return lines;
}

const EndlessCase kEndlessCases[] = {
    {"NulsRefuseAtTheFirstRead", "", std::string(1, '\0'), kAddedWords,
     refused_word(1, "holds the control character NUL, which cannot be typed"), 1},
    {"ABadByteAfterGoodLinesRefusesInItsRead", "cat\ndog\n", "\xff", kAddedWords,
     refused_word(3, "is not UTF-8 at byte 1 (\\xFF)"), 2},
    {"ANewFileStopsAtTheWordPastTheFifty", "", "w\n", kNewFileWords,
     "refused: a new file takes at most 50 words; more than 51 were given", 1},
};

class EndlessInput : public GivenWords, public testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessInput, IsReadOnlyAsFarAsItDecides) {
  const EndlessCase& c = GetParam();
  input_seam.endless = c.endless;
  EXPECT_EQ(outcome(c.input, 0, true, c.rules), c.outcome);
  EXPECT_EQ(input_seam.reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessInput, testing::ValuesIn(kEndlessCases),
                         [](const testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

// The count in the refusal is exact when the input ends at the word past
// the most; a read a line says so with one more, and reads no further.
TEST_F(GivenWords, TheWordPastTheFiftyIsCountedExactlyWhenTheInputEndsThere) {
  EXPECT_EQ(outcome(numbered_lines(51), 3, true, kNewFileWords),
            "refused: a new file takes at most 50 words; 51 were given");
  EXPECT_EQ(outcome(numbered_lines(52), 0, true, kNewFileWords),
            "refused: a new file takes at most 50 words; more than 51 were given");
  EXPECT_EQ(outcome(numbered_lines(50), 0, true, kNewFileWords), kOld + numbered_lines(50, "\r\n"));
}

// Many lines: beyond a megabyte they wait in a temporary file that never
// has a name (or loses it at once), and all of them reach the word file.
std::string many_lines(int count, const char* end) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "word" + std::to_string(1000000 + i) + end;
  return lines;
}

TEST_F(GivenWords, ManyLinesWaitInATemporaryFileWithoutAName) {
  const int count = 300000;  // 3.6 MB of lines
  EXPECT_TRUE(same_bytes(outcome(many_lines(count, "\n"), 0, true, kAddedWords), kOld + many_lines(count, "\r\n")));
#if LEXVOCAB_LINUX
  ASSERT_EQ(input_seam.open_flags.size(), 1u) << "one temporary file";
  EXPECT_EQ(input_seam.open_flags[0] & O_TMPFILE, O_TMPFILE);
  EXPECT_TRUE(input_seam.temporary_names.empty());
#else
  ASSERT_EQ(input_seam.temporary_names.size(), 1u) << "one temporary file";
  EXPECT_EQ(input_seam.unlinked, input_seam.temporary_names);
#endif
  EXPECT_TRUE(temporary_folder_is_empty());
}

// A temporary file that takes each write in part, as one may near its
// file system's end, still gets every line, in order.
TEST_F(GivenWords, WritesTheTemporaryFileTakesInPartAreCarriedOn) {
  input_seam.write_limit = 65537;
  const int count = 200000;
  EXPECT_TRUE(same_bytes(outcome(many_lines(count, "\n"), 0, true, kAddedWords), kOld + many_lines(count, "\r\n")));
  EXPECT_GT(input_seam.writes, 2 * 1048576 / 65537) << "the writes were not cut";
}

#if LEXVOCAB_LINUX
TEST_F(GivenWords, WhereUnnamedFilesAreRefusedTheTemporaryNameGoesAtOnce) {
  input_seam.fault = InputSeam::Fault::Unnamed;
  input_seam.errnum = EOPNOTSUPP;
  const int count = 200000;
  EXPECT_TRUE(same_bytes(outcome(many_lines(count, "\n"), 0, true, kAddedWords), kOld + many_lines(count, "\r\n")));
  ASSERT_EQ(input_seam.temporary_names.size(), 1u);
  EXPECT_EQ(input_seam.unlinked, input_seam.temporary_names);
  EXPECT_TRUE(temporary_folder_is_empty());
}
#endif

// A temporary file that cannot be made or take the lines refuses the call
// before the word file is touched.
struct TemporaryFault {
  const char* name;
  InputSeam::Fault fault;
  int errnum;
  int skip;
  const char* says;
  int lines = 200000;
  std::size_t write_limit = 0;
  friend void PrintTo(const TemporaryFault& f, std::ostream* os) { *os << f.name; }
};

const TemporaryFault kTemporaryFaults[] = {
    {"CannotBeMade", InputSeam::Fault::Make, EACCES, 0, "Permission denied"},
    {"FullAtTheFirstLines", InputSeam::Fault::Write, ENOSPC, 0, "No space left on device"},
    {"FullAtTheLastLines", InputSeam::Fault::Write, EFBIG, 2, "File too large"},
    // The lines of one block, which the file-size limit takes only in
    // part: the write of the rest is refused.
    {"FullPartWayThroughTheOnlyBlock", InputSeam::Fault::Write, EFBIG, 1, "File too large", 80660, 1000000},
};

class TemporaryFailure : public GivenWords, public testing::WithParamInterface<TemporaryFault> {};

TEST_P(TemporaryFailure, RefusesTheCall) {
  const TemporaryFault& f = GetParam();
  input_seam.fault = f.fault;
  input_seam.errnum = f.errnum;
  input_seam.skip = f.skip;
  input_seam.write_limit = f.write_limit;
  EXPECT_TRUE(same_bytes(
      outcome(many_lines(f.lines, "\n"), 0, true, kAddedWords),
      "refused: cannot keep the words in a temporary file in '" + temporary_.path().string() + "': " + f.says));
  EXPECT_TRUE(temporary_folder_is_empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, TemporaryFailure, testing::ValuesIn(kTemporaryFaults),
                         [](const testing::TestParamInfo<TemporaryFault>& info) {
                           return std::string(info.param.name);
                         });

// Read back after the word file was opened, a temporary file that fails
// ends the program with 1; the blocks before it are whole lines.
TEST_F(GivenWords, ATemporaryFileThatCannotBeReadBackEndsWithOneAfterWholeLines) {
  input_seam.fault = InputSeam::Fault::ReadBack;
  input_seam.errnum = EIO;
  input_seam.skip = 1;
  input_seam.input = many_lines(200000, "\n");
  LineSpool lines(kSeamCalls);
  WordChecks words(true, kAddedWords, lines);
  ASSERT_EQ(take_words({}, words, kSeamCalls), std::nullopt);
  EXPECT_EQ(added_to_old(lines), "ended with 1");
  const std::string all = kOld + many_lines(200000, "\r\n");
  const std::string left = bytes_of(path_);
  EXPECT_GT(left.size(), kOld.size());
  EXPECT_LT(left.size(), all.size());
  EXPECT_TRUE(whole_lines_of(all, left));
}

// --- A kill between two of the word file's writes ---------------------

int writes_before_the_kill = 0;
ssize_t write_then_killed(int fd, const void* buf, size_t count) {
  if (writes_before_the_kill-- == 0) ::raise(SIGKILL);
  return ::write(fd, buf, count);
}

// Every write of a form ends at a line end, so a kill between two leaves
// whole lines, and the next --add begins a line of its own.
TEST_F(GivenWords, AKillBetweenTwoWritesLeavesWholeLinesAndTheNextAddALineOfItsOwn) {
  put_bytes(path_, kOld);
  const std::string words_given = many_lines(200000, "\n");  // 2.6 MB of lines: three blocks
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static FileCalls killed = posix_file_calls();
    killed.write = write_then_killed;
    writes_before_the_kill = 1;
    input_seam.input = words_given;
    LineSpool lines(kSeamCalls);
    WordChecks words(true, kAddedWords, lines);
    if (take_words({}, words, kSeamCalls)) ::_exit(2);
    TextFile file(killed);
    file.bind(path_);
    try {
      add_words(file, lines);
    } catch (const ProgramEnd&) {
    }
    ::_exit(3);  // not killed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::string all = kOld + many_lines(200000, "\r\n");
  const std::string left = bytes_of(path_);
  EXPECT_GT(left.size(), kOld.size()) << "killed before the first write";
  EXPECT_LT(left.size(), all.size()) << "killed after the last write";
  EXPECT_TRUE(whole_lines_of(all, left));

  const char* next[] = {"next"};
  LineSpool lines;
  WordChecks words(true, kAddedWords, lines);
  ASSERT_EQ(take_words(next, words), std::nullopt);
  TextFile file;
  file.bind(path_);
  add_words(file, lines);
  EXPECT_TRUE(same_bytes(bytes_of(path_), left + "next\r\n"));
}

}  // namespace
