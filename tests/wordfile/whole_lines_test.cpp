// After a write that fails or is taken only in part, the word file holds
// whole lines only: what reached the disk of the line being written is cut
// off again, but never a byte that was there before, nor one that another
// program wrote behind it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

using WholeLines = WordFileTest;

struct PartCase {
  const char* name;
  const char* before;  // the file before the open for appending
  long long takes;     // the write takes at most this many bytes (-1: refuses it, ENOSPC)
  const char* after;   // the file after the failed write
  friend void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }
};

const PartCase kParts[] = {
    {"TwoOfFiveBytes", "cat\r\n", 2, "cat\r\n"},
    {"AllButTheLF", "cat\r\n", 4, "cat\r\n"},
    {"NothingTaken", "cat\r\n", 0, "cat\r\n"},
    {"Refused", "cat\r\n", -1, "cat\r\n"},
    // The old last line had no line end: its bytes are not this program's
    // to take, so only the word's own part goes.
    {"BehindALineWithoutItsEnd", "cat", 2, "cat"},
    {"AfterACutEndMark", "cat\r\n\x1a", 1, "cat\r\n"},
};

class PartWrite : public WholeLines, public testing::WithParamInterface<PartCase> {};

TEST_P(PartWrite, AddingAWordLeavesTheFileAsItWas) {
  const PartCase& c = GetParam();
  put_bytes(path_, c.before);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);
  if (c.takes < 0) {
    seam.arm(Call::Write, ENOSPC);
  } else {
    seam.write_limit = c.takes;
  }
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(bytes_of(path_), c.after);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartWrite, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

// The next word after a failure starts a line of its own.
TEST_F(WholeLines, AWordAddedAfterAPartWriteIsALineOfItsOwn) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  seam.write_limit = 3;
  file.write_line("QQQQQQ");
  file.close();
  ASSERT_EQ(INOUTRES, 101);
  INOUTRES = 0;
  seam.write_limit = -1;
  file.open_append();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\n");
}

// Lines of a new file cross the blocks; the cut goes back to the last line
// end that reached the disk, wherever it lies.
TEST_F(WholeLines, ANewFileKeepsTheLinesOfTheBlocksBeforeAndOfThePartTaken) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  seam.write_limit = 128;
  std::string all;
  for (int i = 0; i < 30; ++i) {
    std::string word(1, 'w');  // 7 bytes a line
    word += std::to_string(1000 + i);
    all += word + "\r\n";
    file.write_line(word);
  }
  seam.write_limit = 50;  // the close's block: 210 - 128 = 82 bytes, 50 taken
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(bytes_of(path_), whole_lines_within(all, 128 + 50));
  EXPECT_EQ(bytes_of(path_).size(), 175u);
}

// A line end split over two blocks (the CR the last byte of one, the LF the
// first of the next) ends its line all the same: when the next block is
// taken only in part, the line stays and only the part of the next goes.
struct SplitCase {
  const char* name;
  const char* before;  // the file before the open; nullptr: a new file
  long long takes;     // the second block takes at most this many bytes
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

const SplitCase kSplits[] = {
    {"NewFileTheLFAlone", nullptr, 1},
    {"NewFileTheLFAndPartOfTheNextWord", nullptr, 3},
    {"AddedBehindAnOddSizedFileTheLFAlone", "cat\r\n", 1},
    {"AddedBehindAnOddSizedFileTheLFAndPartOfTheNextWord", "cat\r\n", 4},
};

class SplitLineEnd : public WholeLines, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitLineEnd, KeepsTheLineWhoseLFBeganThePartBlock) {
  const SplitCase& c = GetParam();
  TextFile file(kFaultyCalls);
  file.bind(path_);
  if (c.before != nullptr) {
    put_bytes(path_, c.before);
    file.open_append();
  } else {
    file.create();
  }
  ASSERT_EQ(INOUTRES, 0);
  const std::string first(TextFile::kBufferSize - 1, 'a');  // its CR fills the first block
  file.write_line(first);
  file.write_line("emu");
  seam.write_limit = c.takes;  // the close's block: the LF, then "emu\r\n"
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(bytes_of(path_), std::string(c.before != nullptr ? c.before : "") + first + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitLineEnd, testing::ValuesIn(kSplits),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A line longer than a block whose first block fails: none of it stays,
// and no later block of it reaches the file either.
TEST_F(WholeLines, TheRestOfALineWhoseBlockFailedNeverFollows) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  seam.arm(Call::Write, ENOSPC);  // the first block only
  file.write_line(std::string(300, 'x'));
  EXPECT_EQ(INOUTRES, 101);
  INOUTRES = 0;
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\n");
  EXPECT_EQ(seam.count(Call::Write), 2) << "the first block, and the close's";
}

TEST_F(WholeLines, AnotherProgramsBytesBehindThePartAreNeverCut) {
  put_bytes(path_, "cat\r\n");
  seam.other_fd = posix_file_calls().open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
  ASSERT_GE(seam.other_fd, 0);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  seam.write_limit = 2;
  seam.other_bytes = "dog\r\n";
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemdog\r\n") << "its line stays, though the part stays with it";
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
}

// A Make's words follow a word another program added after the emptying;
// the part of them that the disk took is cut off behind it, and the word
// stays.
TEST_F(WholeLines, ANewFilesPartBehindAnotherProgramsWordIsCutAlone) {
  put_bytes(path_, "old\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  seam.other_fd = posix_file_calls().open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
  ASSERT_GE(seam.other_fd, 0);
  ASSERT_EQ(posix_file_calls().write(seam.other_fd, "emu\r\n", 5), 5);
  seam.write_limit = 2;
  file.write_line("cat");
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(bytes_of(path_), "emu\r\n");
}

// A block that goes out whole costs its write and nothing more: the end of
// the last whole line is known without asking.
TEST_F(WholeLines, WholeBlocksNeedNoCallBeyondTheirWrites) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  for (int i = 0; i < 40; ++i) file.write_line("0123456789");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(seam.count(Call::Lseek), 0);
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
  EXPECT_EQ(seam.count(Call::Fstat), 1) << "the open's";
}

TEST_F(WholeLines, ADeviceIsNeverCut) {
  TextFile file(kFaultyCalls);
  file.bind("/dev/null");
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);
  seam.arm(Call::Write, ENOSPC);
  file.write_line("emu");
  EXPECT_EQ(INOUTRES, 101);
  file.close();
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
  EXPECT_EQ(seam.count(Call::Lseek), 0);
}

// The cut is a courtesy on the way to the failure stop: if it fails, the
// failure is the write's all the same.
TEST_F(WholeLines, AFailedCutLeavesTheWritesFailure) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  seam.write_limit = 2;
  seam.arm(Call::Ftruncate, EIO);
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  EXPECT_EQ(failure_reason_line(),
            "lexvocab: cannot write to '" + path_ + "': the file system took only part of a block (disk full?)\n");
  EXPECT_EQ(bytes_of(path_), "cat\r\nem");
}

}  // namespace
