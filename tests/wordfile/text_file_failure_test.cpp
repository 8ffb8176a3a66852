// How the word file fails: real conditions where every machine allows
// them (missing names, directories; those that POSIX alone can arrange are
// in text_file_failure_posix_test.cpp), and the fault seam for what cannot
// be arranged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "error_numbers.h"
#include "failure_test.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

// Create is left out because it would make the file instead of missing it.
TEST_F(FailureTest, MissingFileIs2) {
  TextFile file;
  for (const Open how : {Open::Read, Open::Append}) {
    INOUTRES = 0;
    file.bind(dir_ / "none.dat");
    open_as(file, how);
    EXPECT_EQ(INOUTRES, 2);
    expect_closed_and_nothing_open(file);
  }
  // A size of -1 means there is no such file: the failed append did not make one.
  EXPECT_EQ(size_of(dir_ / "none.dat"), -1);
}

// One name leads through a folder that does not exist, the other through a plain file used as a
// folder. For the first, POSIX gives ENOENT, as it does for a missing file in a folder that
// exists, so errno alone cannot tell this 3 from the 2 above.
TEST_F(FailureTest, MissingDirectoryIs3) {
  put_bytes(dir_ / "plain", "x");
  TextFile file;
  for (const std::string name : {"nodir/w.dat", "plain/w.dat"}) {
    for (const Open how : {Open::Create, Open::Read, Open::Append}) {
      INOUTRES = 0;
      file.bind(dir_ / name);
      open_as(file, how);
      EXPECT_EQ(INOUTRES, 3) << name;
      expect_closed_and_nothing_open(file);
    }
  }
}

// POSIX lets a directory be opened read-only, so the 5 for Read cannot be left to a refusal by
// such an open.
TEST_F(FailureTest, DirectoryIs5ForEveryOpen) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ / "sub.dat"));
  TextFile file;
  for (const Open how : {Open::Create, Open::Read, Open::Append}) {
    INOUTRES = 0;
    file.bind(dir_ / "sub.dat");
    open_as(file, how);
    EXPECT_EQ(INOUTRES, 5);
    expect_closed_and_nothing_open(file);
  }
}

// --- Through the seam --------------------------------------------------

struct SeamCase {
  const char* name;
  Call call;
  int errnum;
  std::uint16_t number;
  friend void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }
};

// Runs each case on a file that already holds two lines, so that a create has old words to back
// up.
class SeamFailure : public FailureTest, public testing::WithParamInterface<SeamCase> {};

TEST_P(SeamFailure, LeavesTheMappedNumber) {
  const SeamCase& c = GetParam();
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\ndog\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  // Each fault is armed right before the step it is meant for, so the
  // backup that the create makes of the old words does not take it.
  switch (c.call) {
    case Call::Open:
      seam.arm(c.call, c.errnum);  // the word file's own, before any of the backup's
      file.create();
      EXPECT_EQ(INOUTRES, c.number);
      EXPECT_EQ(seam.count(Call::Open), 1) << "no backup is begun";
      EXPECT_NE(failure_reason_line().find("cannot create"), std::string::npos) << failure_reason_line();
      expect_closed_and_nothing_open(file);
      EXPECT_EQ(bytes_of(path), "cat\r\ndog\r\n");
      break;
    case Call::Read:
      seam.arm(c.call, c.errnum);
      file.open_read();
      ASSERT_EQ(INOUTRES, 0);
      // The open reads nothing, so the fault waits until at_eof has to fill the buffer to give its
      // answer.
      EXPECT_TRUE(file.at_eof()) << "a failed read counts as the end";
      EXPECT_EQ(INOUTRES, c.number);
      file.close();
      break;
    case Call::Write: {
      file.create();
      ASSERT_EQ(INOUTRES, 0);
      // The third argument is how many calls of this kind go through before the fault, counting
      // those already made. Passing the count so far makes the next write the one that fails.
      seam.arm(c.call, c.errnum, seam.count(c.call));
      int line = 0;
      // The bound of 20 ends the loop even if no write fails. The failure is due at line (128 +
      // 11) / 12 = 11, whose first 8 bytes complete the block begun by ten lines of 12.
      while (INOUTRES == 0 && line < 20) {
        file.write_line("0123456789");
        ++line;
      }
      EXPECT_EQ(line, (128 + kLineBytes - 1) / kLineBytes) << "the line that fills the block";
      EXPECT_EQ(INOUTRES, c.number);
      INOUTRES = 0;
      file.close();
      EXPECT_EQ(INOUTRES, 0);
      // The failed block is gone, and so is the rest of the line it cut.
      EXPECT_EQ(bytes_of(path), "");
      break;
    }
    case Call::Close:
      file.create();
      file.write_line("cat");
      // The 5 bytes of the line are still in the buffer here, so the close has to write them
      // before it gives up the descriptor.
      seam.arm(c.call, c.errnum, seam.count(c.call));
      file.close();
      EXPECT_EQ(INOUTRES, c.number);
      expect_closed_and_nothing_open(file);
      EXPECT_EQ(bytes_of(path), "cat\r\n") << "the flush went ahead";
      break;
    // A case for another call needs a step of its own above, or it fails here.
    default:
      FAIL();
  }
}

// The number follows the errno and not the call: EROFS, ENXIO and EIO give 150, 152 and 162 at
// each of the four calls.
INSTANTIATE_TEST_SUITE_P(
    Errnos, SeamFailure,
    testing::Values(SeamCase{"OpenEROFS", Call::Open, EROFS, 150}, SeamCase{"OpenENXIO", Call::Open, ENXIO, 152},
                    SeamCase{"OpenEIO", Call::Open, EIO, 162}, SeamCase{"ReadEROFS", Call::Read, EROFS, 150},
                    SeamCase{"ReadENXIO", Call::Read, ENXIO, 152}, SeamCase{"ReadEIO", Call::Read, EIO, 162},
                    SeamCase{"WriteEROFS", Call::Write, EROFS, 150}, SeamCase{"WriteENXIO", Call::Write, ENXIO, 152},
                    SeamCase{"WriteEIO", Call::Write, EIO, 162}, SeamCase{"WriteENOSPC", Call::Write, ENOSPC, 101},
                    SeamCase{"CloseEROFS", Call::Close, EROFS, 150}, SeamCase{"CloseENXIO", Call::Close, ENXIO, 152},
                    SeamCase{"CloseEIO", Call::Close, EIO, 162}),
    [](const testing::TestParamInfo<SeamCase>& info) { return std::string(info.param.name); });

TEST_F(FailureTest, FailedReadInsideALineEndsItThere) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, std::string(200, 'x') + "\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_read();
  seam.arm(Call::Read, EIO, 1);  // the second block fails
  // Has room for all 200 characters, so the 128 found below come from the failed read and not from
  // a full string.
  ShortString<255> line;
  EXPECT_FALSE(file.at_eof());
  file.read_line(line);
  EXPECT_EQ(line.size(), 128u);
  EXPECT_EQ(INOUTRES, 162);
  file.close();
}

TEST_F(FailureTest, CloseFailureReplacesFlushFailureAndCloses) {
  const std::string path = dir_ / "w.dat";
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("cat");
  // One byte of the five reaches the file, so the flush alone would leave 101; the close that
  // fails after it puts 162 in its place.
  seam.write_limit = 1;  // the flush goes in part: 101
  seam.arm(Call::Close, EIO, seam.count(Call::Close));
  file.close();
  EXPECT_EQ(INOUTRES, 162);
  expect_closed_and_nothing_open(file);
  EXPECT_EQ(bytes_of(path), "") << "the part line is cut off";
}

// The same short flush with a close that succeeds: nothing replaces the 101.
TEST_F(FailureTest, FlushFailureAloneIsCloseResult) {
  const std::string path = dir_ / "w.dat";
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("cat");
  seam.write_limit = 1;
  file.close();
  EXPECT_EQ(INOUTRES, 101);
  expect_closed_and_nothing_open(file);
}

// By the time fstat fails the descriptor is already open, so the failed open has to close it or it
// would leak.
TEST_F(FailureTest, FstatFailureFailsTheOpenAndClosesTheDescriptor) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  seam.arm(Call::Fstat, EIO);
  file.open_read();
  EXPECT_EQ(INOUTRES, 162);
  expect_closed_and_nothing_open(file);
}

TEST_F(FailureTest, ReopenWhoseImplicitCloseFailsLeavesItsNumberAndOpensNothing) {
  const std::string path = dir_ / "w.dat";
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("cat");
  seam.arm(Call::Close, EIO, seam.count(Call::Close));
  // The file is still open for writing, so this closes it first. That close writes the buffered
  // line and then fails, and the failure ends the request before the reading starts.
  file.open_read();
  EXPECT_EQ(INOUTRES, 162);
  expect_closed_and_nothing_open(file);
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

// The search for the end never fails the open: whichever step goes wrong,
// nothing is cut and the words go behind the old end.
struct SearchFault {
  const char* name;
  Call call;
  friend void PrintTo(const SearchFault& f, std::ostream* os) { *os << f.name; }
};

class AppendSearchFailure : public FailureTest, public testing::WithParamInterface<SearchFault> {};

TEST_P(AppendSearchFailure, OpenStillSucceeds) {
  const std::string path = dir_ / "w.dat";
  // The end mark gives the search something to cut: without a fault the new word would take the
  // place of the mark.
  put_bytes(path, "cat\r\n\x1a");
  TextFile file(kFaultyCalls);
  file.bind(path);
  seam.arm(GetParam().call, EIO);
  file.open_append();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Writing);
  // Disarmed so that the write and the close below run without the fault, and what they leave
  // shows only what the open did.
  seam.armed = false;
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the e
  // of emu would become part of the escape.
  EXPECT_EQ(bytes_of(path),
            "cat\r\n\x1a"
            "emu\r\n");
}

INSTANTIATE_TEST_SUITE_P(Steps, AppendSearchFailure,
                         testing::Values(SearchFault{"Seek", Call::Lseek}, SearchFault{"Read", Call::Read},
                                         SearchFault{"Cut", Call::Ftruncate}),
                         [](const testing::TestParamInfo<SearchFault>& info) { return std::string(info.param.name); });

// With no end mark in the file there is nothing to cut, so the open makes no ftruncate call, and a
// close with no line written leaves the bytes alone.
TEST_F(FailureTest, AppendSearchReadingNothingCutsNothing) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_append();
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

}  // namespace
