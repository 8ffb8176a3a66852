// The forms' steps on a TextFile of their own: what each leaves in the file
// or writes to standard output, and how a failed request ends them.

#include "form_steps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

// Bytes as they are written: Windows' C library would make an LF CR LF.
#ifdef O_BINARY
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

// Standard output goes to a file while one lives; what reached it is read
// once it has been put back, so a failing check prints where it should.
class CapturedOutput {
 public:
  explicit CapturedOutput(std::string path) : path_(std::move(path)) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | kBinary, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~CapturedOutput() { put_back(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::string bytes() {
    put_back();
    return bytes_of(path_);
  }

 private:
  void put_back() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

class FormStep : public WordFileTest {
 protected:
  // The status a step ended the program with, or -1 when it returned.
  template <class Step>
  int ending_of(Step step) {
    try {
      step();
      return -1;
    } catch (const ProgramEnd& end) {
      return end.exit_status;
    }
  }
};

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// The lines a form keeps of `given` (UTF-8), as its command line takes them.
class Lines {
 public:
  Lines(const std::vector<std::string>& given, const WordRules& rules) {
    WordChecks typed(true, rules, lines_);
    for (const std::string& word : given) {
      if (typed.take(word) || typed.end_word()) ADD_FAILURE() << "refused: " << word;
    }
    if (lines_.finish() != 0) ADD_FAILURE() << "not kept";
  }
  operator LineSpool&() { return lines_; }

 private:
  LineSpool lines_;
};

TEST_F(FormStep, MakeWritesFiftyWordsOfTwenty) {
  std::vector<std::string> given;
  for (int i = 1; i <= 50; ++i) given.push_back((std::to_string(i) + std::string(30, 'x')).substr(0, 20));
  TextFile file;
  file.bind(path_);
  Lines lines(given, kNewFileWords);
  EXPECT_EQ(ending_of([&] { make_file(file, lines); }), -1);
  std::string expected;
  for (const std::string& word : given) expected += word + "\r\n";
  EXPECT_EQ(bytes_of(path_), expected);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
}

TEST_F(FormStep, MakeOverAnOldFileKeepsItsWordsInTheBackup) {
  put_bytes(path_, "old\r\n");
  TextFile file;
  file.bind(path_);
  Lines lines(words({"", "new"}), kNewFileWords);
  EXPECT_EQ(ending_of([&] { make_file(file, lines); }), -1);
  EXPECT_EQ(bytes_of(path_), "\r\nnew\r\n");
  EXPECT_EQ(bytes_of(path_ + "~"), "old\r\n");
}

TEST_F(FormStep, AddPutsTheWordsAfterTheOldOnes) {
  put_bytes(path_, "old\r\n");
  TextFile file;
  file.bind(path_);
  const std::string long_word(126, 'a');
  const std::vector<std::string> given = {long_word, "b"};
  Lines lines(given, kAddedWords);
  EXPECT_EQ(ending_of([&] { add_words(file, lines); }), -1);
  EXPECT_EQ(bytes_of(path_), "old\r\n" + std::string(126, 'a') + "\r\nb\r\n");
}

TEST_F(FormStep, AddToAMissingFileEndsWithItsNumberAndMakesNone) {
  TextFile file;
  file.bind(path_);
  Lines lines(words({"emu"}), kAddedWords);
  EXPECT_EQ(ending_of([&] { add_words(file, lines); }), 2);
  EXPECT_EQ(bytes_of(path_), "<missing>");
}

std::string many(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

struct ListCase {
  const char* name;
  std::string file;
  bool utf8;
  std::string shown;
};

// clang-format off: one case a row
const ListCase kListCases[] = {
    {"PlainWords", "a\r\nbc\r\n", true, "a\nbc\n"},
    {"GlyphsOnUtf8", "\x01\x80\xE1\r\n", true, "\u263A\u00C7\u00DF\n"},
    {"BytesOtherwise", "\x01\x80\xE1\r\n", false, "\x01\x80\xE1\n"},
    {"LongLineCutAt255", std::string(300, 'z') + "\r\nnext\r\n", false, std::string(255, 'z') + "\nnext\n"},
    {"NoWordsNoOutput", "", true, ""},
    {"LoneLfIsItsGlyphOnUtf8", "cat\r\na\nb\r\ndog\r\n", true, "cat\na\u25D9b\ndog\n"},
    {"LoneLfSplitsTheWordOtherwise", "cat\r\na\nb\r\ndog\r\n", false, "cat\na\nb\ndog\n"},
    {"LinesOverManyBlocks", many("w\x81rd\r\n", 40000), true, many("w\u00FCrd\n", 40000)},
    {"EndMarkAfterManyLines", many("word\r\n", 30000) + "\x1a" + "cat\r\n", false, many("word\n", 30000)},
};
// clang-format on

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListStep : public FormStep, public testing::WithParamInterface<ListCase> {};

TEST_P(ListStep, WritesEachWordAsTheScreenShowsIt) {
  const ListCase& c = GetParam();
  put_bytes(path_, c.file);
  TextFile file;
  file.bind(path_);
  CapturedOutput out(dir_ / "out");
  const int ending = ending_of([&] { list_words(file, c.utf8); });
  EXPECT_EQ(out.bytes(), c.shown);
  EXPECT_EQ(ending, -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListStep, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(FormStep, ListOfAMissingFileEndsWithItsNumberAndWritesNothing) {
  TextFile file;
  file.bind(path_);
  CapturedOutput out(dir_ / "out");
  const int ending = ending_of([&] { list_words(file, true); });
  EXPECT_EQ(out.bytes(), "");
  EXPECT_EQ(ending, 2);
}

}  // namespace
