// How the word file fails: real conditions where the machine allows them
// (missing names, directories, read-only files, a full disk, no free
// descriptor, /dev/full), and the fault seam for what cannot be arranged.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "error_numbers.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

// Gives the failure cases one shared check for a refused open. The check compares descriptors with
// free_fd_, so a test that holds some other descriptor open at that moment would fail it for the
// wrong reason.
class FailureTest : public WordFileTest {
 protected:
  // A failed open leaves the variable closed and no descriptor behind.
  void expect_closed_and_nothing_open(const TextFile& file) const {
    EXPECT_EQ(file.state(), TextFile::State::Closed);
    // POSIX hands out the lowest unused descriptor, so one left behind by a failed open would
    // occupy that number and push the lowest free one up.
    EXPECT_EQ(lowest_free_fd(), free_fd_);
  }
};

enum class Open { Create, Read, Append };

// Leaves INOUTRES alone on both sides of the call. The loops below therefore zero it first, or a
// number from the round before could pass for this round's result.
void open_as(TextFile& file, Open how) {
  switch (how) {
    case Open::Create:
      file.create();
      break;
    case Open::Read:
      file.open_read();
      break;
    case Open::Append:
      file.open_append();
      break;
  }
}

TEST_F(FailureTest, MissingFileIs2) {
  TextFile file;
  // Create is left out because it would make the missing file instead of failing.
  for (const Open how : {Open::Read, Open::Append}) {
    INOUTRES = 0;
    file.bind(dir_ / "none.dat");
    open_as(file, how);
    EXPECT_EQ(INOUTRES, 2);
    expect_closed_and_nothing_open(file);
  }
  // A size of -1 stands for no file, so neither open has created one on its way to failing.
  EXPECT_EQ(size_of(dir_ / "none.dat"), -1);
}

TEST_F(FailureTest, MissingDirectoryIs3) {
  put_bytes(dir_ / "plain", "x");
  TextFile file;
  // The directory part fails in two ways: "nodir" does not exist, and "plain" exists but is a
  // regular file. Both must give 3. The system reports ENOENT for a missing directory as well as
  // for a missing file, so that errno alone cannot separate this 3 from the 2 of the test above.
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

// A read-only open of a directory can succeed on POSIX systems, so Open::Read is the interesting
// round: it must still end with 5, a closed variable and no descriptor kept.
TEST_F(FailureTest, DirectoryIs5ForEveryOpen) {
  ASSERT_EQ(::mkdir((dir_ / "sub.dat").c_str(), 0755), 0);
  TextFile file;
  for (const Open how : {Open::Create, Open::Read, Open::Append}) {
    INOUTRES = 0;
    file.bind(dir_ / "sub.dat");
    open_as(file, how);
    EXPECT_EQ(INOUTRES, 5);
    expect_closed_and_nothing_open(file);
  }
}

// Carries results out of a child process, so it holds plain values and no strings or handles. The
// starting values differ from the expected ones where it matters: lines stays -1 if the read was
// not reached, and the two flags start false.
struct ReadOnlyOutcome {
  std::uint16_t create = 0, append = 0, read = 0;
  bool closed_after_create = false, closed_after_append = false;
  int lines = -1;
};

// Root passes every permission check, so as root the case runs in a child
// that has dropped to nobody.
TEST_F(FailureTest, ReadOnlyFileCanBeReadButNotCreatedOrAppendedTo) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\ndog\r\n", 0444);
  // Sets the mode outright, since a mode given when a file is created is subject to the umask.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Runs either in this process or in a child, so it records and checks nothing itself: a gtest
  // failure noted in a child's memory would not reach the parent.
  const auto attempt = [&path] {
    ReadOnlyOutcome out;
    TextFile file;
    file.bind(path);
    INOUTRES = 0;
    file.create();
    out.create = INOUTRES;
    out.closed_after_create = file.state() == TextFile::State::Closed;
    INOUTRES = 0;
    file.open_append();
    out.append = INOUTRES;
    out.closed_after_append = file.state() == TextFile::State::Closed;
    INOUTRES = 0;
    file.open_read();
    out.lines = static_cast<int>(lines_of(file).size());
    file.close();
    // Taken after the close, so a 0 here covers the open, the reading of the lines and the close
    // together.
    out.read = INOUTRES;
    return out;
  };
  ReadOnlyOutcome out;
  if (::geteuid() == 0) {
    // Lets the unprivileged child enter the directory and write in it. The 5 it then gets comes
    // from the mode of the file, not from the directory.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_TRUE(in_child(
        [&] {
          // The group goes first, because once the user is no longer root the process has lost the
          // right to change its group. _exit leaves without running the exit handlers copied from
          // the parent.
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
          return attempt();
        },
        out));
  } else {
    out = attempt();
  }
  EXPECT_EQ(out.create, 5);
  EXPECT_TRUE(out.closed_after_create);
  EXPECT_EQ(out.append, 5);
  EXPECT_TRUE(out.closed_after_append);
  EXPECT_EQ(out.read, 0);
  EXPECT_EQ(out.lines, 2);
  // The refused create must not have emptied the file before it failed.
  EXPECT_EQ(bytes_of(path), "cat\r\ndog\r\n");
}

// --- A full disk, made with a file-size limit in a child ---------------

struct FullDiskOutcome {
  int failing_line = -1;  // from 1; -1: none failed
  std::uint16_t number = 0;
  long long size_at_failure = -1;
  std::uint16_t after_close = 0;
  long long size_after_close = -1;
};

constexpr int kLineBytes = 12;  // ten characters and CR LF

// Meant to run in a child, since the limit and the ignored signal apply to the whole process and a
// lowered hard limit cannot be raised again without privilege. SIGXFSZ has to be ignored, or the
// first write past the limit would kill the process instead of returning an error.
FullDiskOutcome write_under_limit(const std::string& path, rlim_t limit, int lines) {
  FullDiskOutcome out;
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit lim{limit, limit};
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
  TextFile file;
  file.bind(path);
  INOUTRES = 0;
  file.create();
  if (INOUTRES != 0) ::_exit(4);
  // Stops at the first failure, so number and size_at_failure describe that line and no later one.
  for (int i = 1; i <= lines && out.failing_line < 0; ++i) {
    file.write_line("0123456789");
    if (INOUTRES != 0) {
      out.failing_line = i;
      out.number = INOUTRES;
      // Measured before the close, which shows that the cut back to whole lines is made when the
      // write fails and not put off until the close.
      out.size_at_failure = size_of(path);
    }
  }
  // Cleared so that after_close holds what the close itself reports and not the 101 of the failed
  // line.
  INOUTRES = 0;
  file.close();
  out.after_close = INOUTRES;
  out.size_after_close = size_of(path);
  return out;
}

struct LimitCase {
  const char* name;
  rlim_t limit;  // the third block fails, or goes in part
  // gtest finds this by its name and prints the case's name in messages instead of the raw bytes
  // of the struct.
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class FullDiskAtWriteLine : public FailureTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(FullDiskAtWriteLine, LineThatFillsTheBlockLeaves101) {
  const std::string path = dir_ / "w.dat";
  const rlim_t limit = GetParam().limit;
  FullDiskOutcome out;
  ASSERT_TRUE(in_child([&] { return write_under_limit(path, limit, 40); }, out));
  const int blocks_that_fit = static_cast<int>(limit / 128);
  const int line_filling_next_block = ((blocks_that_fit + 1) * 128 + kLineBytes - 1) / kLineBytes;
  EXPECT_EQ(out.failing_line, line_filling_next_block);
  // 480 bytes, the whole of what the child would write without a limit, and enough to get past the
  // failing block at 384.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "0123456789\r\n";
    return s;
  }();
  // What reached the disk of the line the limit cut is taken off again.
  const std::string kept = whole_lines_within(all, limit);
  EXPECT_EQ(out.number, 101);
  // The whole lines within each limit: 256 keeps 21 lines or 252 bytes, 290 keeps 24 lines or 288
  // bytes, and 300 keeps 25 lines or exactly 300 bytes, so there nothing has to be cut.
  EXPECT_EQ(out.size_at_failure, static_cast<long long>(kept.size()));
  EXPECT_EQ(out.after_close, 0) << "the failed block left the buffer; the last line filled it exactly";
  EXPECT_EQ(out.size_after_close, static_cast<long long>(kept.size()));
  EXPECT_EQ(bytes_of(path), kept);
}

// The limits leave room for 0, 34 and 44 bytes of the third block. The first makes its write fail
// outright, the other two make it a short write, and both must lead to 101.
INSTANTIATE_TEST_SUITE_P(Limits, FullDiskAtWriteLine,
                         testing::Values(LimitCase{"TwoWholeBlocksEndingInsideALine", 256},
                                         LimitCase{"PartOfTheThirdBlockEndingInsideALine", 290},
                                         LimitCase{"PartOfTheThirdBlockEndingAtALineEnd", 300}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(FailureTest, FullDiskAtCloseLeaves101AndClosesAnyway) {
  const std::string path = dir_ / "w.dat";
  struct Outcome {
    FullDiskOutcome disk;
    bool closed = false;
    bool fd_released = false;
  } out;
  const int lines = 23;  // 276 bytes: two blocks, and 20 bytes for close that find no room
  ASSERT_TRUE(in_child(
      [&] {
        Outcome o;
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{256, 256};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
        // Noted inside the child, whose set of open descriptors may differ from the parent's, so
        // free_fd_ is not used here.
        const int free_fd = lowest_free_fd();
        TextFile file;
        file.bind(path);
        file.create();
        for (int i = 1; i <= lines; ++i) {
          file.write_line("0123456789");
          // Goes on after a failure but keeps the first line number. None is expected, because 23
          // lines do not fill a third block and nothing is sent past the limit before the close.
          if (INOUTRES != 0 && o.disk.failing_line < 0) o.disk.failing_line = i;
        }
        o.disk.size_at_failure = size_of(path);
        file.close();
        o.disk.number = INOUTRES;
        o.disk.size_after_close = size_of(path);
        o.closed = file.state() == TextFile::State::Closed;
        o.fd_released = lowest_free_fd() == free_fd;
        return o;
      },
      out));
  EXPECT_EQ(out.disk.failing_line, -1);
  EXPECT_EQ(out.disk.size_at_failure, 256);
  EXPECT_EQ(out.disk.number, 101);
  EXPECT_EQ(out.disk.size_after_close, 21 * kLineBytes) << "the part of line 22 is cut off";
  EXPECT_EQ(bytes_of(path).substr(std::size_t{20} * kLineBytes), "0123456789\r\n");
  EXPECT_TRUE(out.closed);
  EXPECT_TRUE(out.fd_released);
}

TEST_F(FailureTest, NoFreeHandleIs4) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  struct Outcome {
    std::uint16_t read = 0, append = 0, create = 0;
    bool closed = false;
  } out;
  ASSERT_TRUE(in_child(
      [&] {
        Outcome o;
        // RLIMIT_NOFILE bounds the descriptor number, not the count in use. Setting it to the
        // lowest free number bars every new descriptor, while those already open go on working.
        const auto first_free = static_cast<rlim_t>(lowest_free_fd());
        const rlimit lim{first_free, first_free};
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
        TextFile file;
        file.bind(path);
        INOUTRES = 0;
        file.open_read();
        o.read = INOUTRES;
        INOUTRES = 0;
        file.open_append();
        o.append = INOUTRES;
        INOUTRES = 0;
        file.create();
        o.create = INOUTRES;
        o.closed = file.state() == TextFile::State::Closed;
        return o;
      },
      out));
  EXPECT_EQ(out.read, 4);
  EXPECT_EQ(out.append, 4);
  EXPECT_EQ(out.create, 4);
  EXPECT_TRUE(out.closed);
  // A create that gets no descriptor must leave the old words in place.
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

TEST_F(FailureTest, DevFullIsADeviceThatFailsEachLineWith101) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TextFile file;
  file.bind("/dev/full");
  // Opening /dev/full succeeds; it is the writes that fail, with ENOSPC. That is why the create
  // must give 0 and the 101 belongs to the line.
  file.create();
  ASSERT_EQ(INOUTRES, 0);
  file.write_line("cat");  // a device gets the line at once
  EXPECT_EQ(INOUTRES, 101);
  INOUTRES = 0;
  file.close();  // nothing left in the buffer to fail on
  EXPECT_EQ(INOUTRES, 0);
  expect_closed_and_nothing_open(file);
}

// --- Through the seam --------------------------------------------------

struct SeamCase {
  // Ties a call and the errno it is made to fail with to the number INOUTRES must then hold.
  const char* name;
  Call call;
  int errnum;
  std::uint16_t number;
  friend void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }
};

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
      // Opening reads nothing, so the armed fault waits until at_eof needs the first block.
      file.open_read();
      ASSERT_EQ(INOUTRES, 0);
      EXPECT_TRUE(file.at_eof()) << "a failed read counts as the end";
      EXPECT_EQ(INOUTRES, c.number);
      file.close();
      break;
    case Call::Write: {
      file.create();
      ASSERT_EQ(INOUTRES, 0);
      // The third argument is how many calls of this kind go through before the one that fails.
      // Passing the count so far picks the very next write, however many the create has already
      // caused.
      seam.arm(c.call, c.errnum, seam.count(c.call));
      int line = 0;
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
      // Armed after the line is buffered and with the closes so far counted in, so the fault falls
      // on the word file's own close.
      seam.arm(c.call, c.errnum, seam.count(c.call));
      file.close();
      EXPECT_EQ(INOUTRES, c.number);
      expect_closed_and_nothing_open(file);
      EXPECT_EQ(bytes_of(path), "cat\r\n") << "the flush went ahead";
      break;
    default:
      // Fstat, Lseek and Ftruncate have tests of their own below. A case that names one of them
      // here fails instead of passing unchecked.
      FAIL();
  }
}

// EROFS, ENXIO and EIO give 150, 152 and 162 whichever of the four calls meets them. ENOSPC is
// tried on Write alone and gives 101.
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
  // The file has 202 bytes, so the line needs a second block. Letting one read through leaves it
  // with the 128 characters of the first.
  seam.arm(Call::Read, EIO, 1);  // the second block fails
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
  seam.write_limit = 1;  // the flush goes in part: 101
  seam.arm(Call::Close, EIO, seam.count(Call::Close));
  // The close first flushes, which takes 1 of the 5 bytes and sets 101, and then closes the
  // descriptor, which fails with EIO. The later number, 162, is the one that stays.
  file.close();
  EXPECT_EQ(INOUTRES, 162);
  expect_closed_and_nothing_open(file);
  EXPECT_EQ(bytes_of(path), "") << "the part line is cut off";
}

TEST_F(FailureTest, FlushFailureAloneIsCloseResult) {
  const std::string path = dir_ / "w.dat";
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("cat");
  seam.write_limit = 1;
  file.close();
  // The counterpart of the test above: a descriptor that closes well does not wipe out the 101 of
  // the flush before it.
  EXPECT_EQ(INOUTRES, 101);
  expect_closed_and_nothing_open(file);
}

TEST_F(FailureTest, FstatFailureFailsTheOpenAndClosesTheDescriptor) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  // By the time fstat can fail the open has a real descriptor, which the failing path must give
  // back.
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
  // Opening closes the file still open for writing first. The line gets out, that close then
  // fails, and the open stops there with 162 instead of going on to read.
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
  // Ends in an end mark, which an undisturbed append would cut off. Finding it still there
  // afterwards shows that the failed search changed nothing.
  put_bytes(path, "cat\r\n\x1a");
  TextFile file(kFaultyCalls);
  file.bind(path);
  seam.arm(GetParam().call, EIO);
  file.open_append();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Writing);
  // Takes the fault away so that the write and close that follow run undisturbed.
  seam.armed = false;
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path),
            "cat\r\n\x1a"
            "emu\r\n");
}

INSTANTIATE_TEST_SUITE_P(Steps, AppendSearchFailure,
                         testing::Values(SearchFault{"Seek", Call::Lseek}, SearchFault{"Read", Call::Read},
                                         SearchFault{"Cut", Call::Ftruncate}),
                         [](const testing::TestParamInfo<SearchFault>& info) { return std::string(info.param.name); });

TEST_F(FailureTest, AppendSearchReadingNothingCutsNothing) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_append();
  // With no end mark in the tail, the file is not even cut to the length it already has.
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

}  // namespace
