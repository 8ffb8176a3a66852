// How the word file fails in the conditions only POSIX lets a test arrange:
// a read-only file as a user root has dropped to, a full disk (a file-size
// limit), no free descriptor (a descriptor limit), and /dev/full.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "failure_test.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

// What one attempt saw, held in plain values so that it can pass from the child to the parent,
// where the checks are made. The -1 in lines stands until the file has been read.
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
  // chmod is not subject to the umask, so the mode is exactly 0444, and a child that runs as
  // nobody can read the file through the bit for others.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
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
    // Taken after the close, so a 0 here covers the open, the reading of both lines and the close
    // together.
    out.read = INOUTRES;
    return out;
  };
  ReadOnlyOutcome out;
  if (::geteuid() == 0) {
    // The child must be able to pass through the folder to reach the file. With the folder
    // writable by all, the 5 it gets comes from the file's own mode and not from the folder's.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_TRUE(in_child(
        [&] {
          // The group goes first: once the user id is no longer root's, the process may not change
          // its group. _exit ends the child without running the exit handlers it shares with the
          // test program.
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

// Must run in a child: the limit and the ignored signal hold for the whole process, and without
// privilege a lowered hard limit cannot be raised again. Exit status 3 means that the limit was
// refused, 4 that the create failed before any line was written.
FullDiskOutcome write_under_limit(const std::string& path, rlim_t limit, int lines) {
  FullDiskOutcome out;
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write that starts at the limit fails with EFBIG instead of killing the
  // child, and one that starts below the limit but would pass it goes in part.
  const rlimit lim{limit, limit};
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
  TextFile file;
  file.bind(path);
  INOUTRES = 0;
  file.create();
  if (INOUTRES != 0) ::_exit(4);
  for (int i = 1; i <= lines && out.failing_line < 0; ++i) {
    file.write_line("0123456789");
    if (INOUTRES != 0) {
      out.failing_line = i;
      out.number = INOUTRES;
      out.size_at_failure = size_of(path);
    }
  }
  // Cleared so that after_close holds what the close itself reports, not the number the failed
  // line left.
  INOUTRES = 0;
  file.close();
  out.after_close = INOUTRES;
  out.size_after_close = size_of(path);
  return out;
}

struct LimitCase {
  const char* name;
  rlim_t limit;  // the third block fails, or goes in part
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
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "0123456789\r\n";
    return s;
  }();
  // What reached the disk of the line the limit cut is taken off again.
  const std::string kept = whole_lines_within(all, limit);
  EXPECT_EQ(out.number, 101);
  // Limit 256 keeps 21 lines (252 bytes), 290 keeps 24 (288 bytes), and 300 keeps 25 with nothing
  // to cut.
  EXPECT_EQ(out.size_at_failure, static_cast<long long>(kept.size()));
  EXPECT_EQ(out.after_close, 0) << "the failed block left the buffer; the last line filled it exactly";
  EXPECT_EQ(out.size_after_close, static_cast<long long>(kept.size()));
  EXPECT_EQ(bytes_of(path), kept);
}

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
        // Asked before the file is opened, so that the same answer after the close shows its
        // descriptor was given back.
        const int free_fd = lowest_free_fd();
        TextFile file;
        file.bind(path);
        file.create();
        // Goes on after a failure but records the first one. None is expected, as the 276 bytes
        // never fill a third block.
        for (int i = 1; i <= lines; ++i) {
          file.write_line("0123456789");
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
        // The limit is one above the highest descriptor number allowed. If 0 to 6 are in use, the
        // lowest free is 7, and a limit of 7 refuses the next open while those already open go on
        // working.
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
  // The create was refused before it could empty the file.
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

TEST_F(FailureTest, DevFullIsADeviceThatFailsEachLineWith101) {
  struct stat st {};
  // Anything but a character device is passed over, since the create below would otherwise make or
  // empty an ordinary file of that name.
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TextFile file;
  file.bind("/dev/full");
  file.create();
  ASSERT_EQ(INOUTRES, 0);
  file.write_line("cat");  // a device gets the line at once
  EXPECT_EQ(INOUTRES, 101);
  INOUTRES = 0;
  file.close();  // nothing left in the buffer to fail on
  EXPECT_EQ(INOUTRES, 0);
  expect_closed_and_nothing_open(file);
}

}  // namespace
