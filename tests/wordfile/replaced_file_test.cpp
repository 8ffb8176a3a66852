// A file opened for appending may be replaced while the user types the word
// (an editor saving by rename, a sync tool, mv): the word goes to the file
// the name reaches when it is written, not to the one left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "error_numbers.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

class ReplacedFile : public WordFileTest {
 protected:
  // Writes `bytes` to a new file and renames it over the word file, as an
  // editor saves.
  void replace_with(const std::string& bytes) const {
    put_bytes(dir_ / "new.tmp", bytes);
    std::filesystem::rename(dir_ / "new.tmp", path_);
  }
};

TEST_F(ReplacedFile, TheWordGoesToTheNewFileBehindItsCutEndMark) {
  put_bytes(path_, "cat\r\n");
  ASSERT_EQ(::link(path_.c_str(), (dir_ / "old").c_str()), 0);  // to see the old file still
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);
  replace_with("dog\r\n\x1a old tail");
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "dog\r\nemu\r\n");
  EXPECT_EQ(bytes_of(dir_ / "old"), "cat\r\n");
  EXPECT_EQ(seam.count(Call::Open), 2);
  EXPECT_EQ(lowest_free_fd(), free_fd_) << "the old file's descriptor is closed";
}

// The name is asked after once an open, before its first line: the lines
// behind it (the forms add many words through one open) cost no question.
TEST_F(ReplacedFile, OnlyTheFirstLineOfAnOpenAsksAfterTheName) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  for (const char* word : {"emu", "gnu", "yak"}) file.write_line(word);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\ngnu\r\nyak\r\n");
  EXPECT_EQ(seam.count(Call::Stat), 1);

  // A replaced name is followed by the open it leads to, and that open's
  // first line asks no more.
  file.open_append();
  replace_with("dog\r\n");
  file.write_line("owl");
  file.write_line("ant");
  file.close();
  EXPECT_EQ(bytes_of(path_), "dog\r\nowl\r\nant\r\n");
  EXPECT_EQ(seam.count(Call::Stat), 2);
}

// Only a name that reaches another file reopens: the same file through a
// link, or a name that reaches nothing, keeps the open one.
TEST_F(ReplacedFile, TheSameFileOrNoFileKeepsTheOpenOne) {
  put_bytes(dir_ / "real.dat", "cat\r\n");
  ASSERT_EQ(::symlink("real.dat", path_.c_str()), 0);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir_ / "real.dat"), "cat\r\nemu\r\n");
  EXPECT_EQ(seam.count(Call::Open), 1);

  // Removed while the word is typed: the word goes where it always went,
  // and the next open by the name says the file is gone.
  file.open_append();
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  file.write_line("gnu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir_ / "real.dat"), "cat\r\nemu\r\ngnu\r\n");
  file.open_read();
  EXPECT_EQ(INOUTRES, kNoSuchFile);
}

struct ReopenFault {
  const char* name;
  Call call;  // its second call fails: the first was the first open's
  int errnum;
  std::uint16_t number;
  const char* says;
  friend void PrintTo(const ReopenFault& f, std::ostream* os) { *os << f.name; }
};

const ReopenFault kReopenFaults[] = {
    {"Refused", Call::Open, EACCES, kAccessDenied, "Permission denied"},
    {"NoFreeHandle", Call::Open, EMFILE, kNoFreeHandle, "Too many open files"},
    {"FstatFails", Call::Fstat, EIO, kGeneralFailure, "Input/output error"},
};

class ReopenFailure : public ReplacedFile, public testing::WithParamInterface<ReopenFault> {};

TEST_P(ReopenFailure, IsTheWritesFailureAndNamesTheWord) {
  const ReopenFault& f = GetParam();
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.use_utf8_names(true);
  file.bind(path_);
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);
  replace_with("dog\r\n");
  seam.arm(f.call, f.errnum, 1);
  file.write_line("caf\x82");
  EXPECT_EQ(INOUTRES, f.number);
  EXPECT_EQ(failure_reason_line(), "lexvocab: cannot open '" + path_ + "' for appending: " + f.says +
                                       "; the word 'caf\xc3\xa9' was not added\n");
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(lowest_free_fd(), free_fd_);
  EXPECT_EQ(bytes_of(path_), "dog\r\n");
  EXPECT_EQ(seam.count(Call::Write), 0) << "the word went nowhere";
}

INSTANTIATE_TEST_SUITE_P(Faults, ReopenFailure, testing::ValuesIn(kReopenFaults),
                         [](const testing::TestParamInfo<ReopenFault>& info) { return std::string(info.param.name); });

// A new file is never reopened: that would empty whatever took its name.
TEST_F(ReplacedFile, ANewFileKeepsWritingWhereItWasMade) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  replace_with("dog\r\n");
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "dog\r\n");
  EXPECT_EQ(seam.count(Call::Stat), 0);
}

}  // namespace
