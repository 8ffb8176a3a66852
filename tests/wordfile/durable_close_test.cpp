// A close makes the words it wrote durable before it reports success: the
// last block goes out, the data is synced, then the file is closed (which
// lets go of the lock the first block took). A device or FIFO has nothing
// to sync; a failed sync is the close's failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "error_numbers.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

class DurableClose : public WordFileTest {
 protected:
  // The kinds of the calls made since the seam was last cleared, in order.
  static std::vector<Call> calls_made() {
    std::vector<Call> kinds;
    for (const CallRecord& r : seam.records) kinds.push_back(r.call);
    return kinds;
  }
};

TEST_F(DurableClose, ANewFileIsWrittenThenSyncedThenClosed) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  for (int i = 0; i < 12; ++i) file.write_line(std::string(20, 'a'));  // two blocks and 8 bytes
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(calls_made(), (std::vector<Call>{Call::Open, Call::Fstat, Call::Flock, Call::Write, Call::Write,
                                             Call::Write, Call::Fdatasync, Call::Close}));
  EXPECT_EQ(seam.of(Call::Fdatasync)[0].offset, 264) << "synced behind the last byte";
}

TEST_F(DurableClose, AnAddedWordIsWrittenThenSyncedThenClosed) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  seam.records.clear();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(calls_made(), (std::vector<Call>{Call::Stat, Call::Flock, Call::Write, Call::Fdatasync, Call::Close}));
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\n");
}

// Answering N writes nothing, so there is nothing to sync, unless opening
// for appending cut an end mark off.
TEST_F(DurableClose, AnAppendWithNothingWrittenSyncsOnlyACut) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  for (const auto& [bytes, syncs] : {std::pair<const char*, int>{"cat\r\n", 0}, {"cat\r\n\x1a", 1}}) {
    seam = Seam{};
    put_bytes(path_, bytes);
    file.open_append();
    file.close();
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(seam.count(Call::Fdatasync), syncs) << bytes;
  }
  EXPECT_EQ(bytes_of(path_), "cat\r\n");
}

TEST_F(DurableClose, ReadingSyncsNothing) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_read();
  EXPECT_EQ(lines_of(file).size(), 1u);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(seam.count(Call::Fdatasync), 0);
}

// fdatasync(2) refuses these with EINVAL; the close must not.
TEST_F(DurableClose, ADeviceOrAFifoHasNothingToSync) {
  const std::string fifo = dir_ / "pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Reader {
    int fd;
    ~Reader() {
      if (fd >= 0) ::close(fd);
    }
  } reader{::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(reader.fd, 0);
  TextFile file(kFaultyCalls);
  for (const char* name : {"/dev/null", fifo.c_str()}) {
    INOUTRES = 0;
    file.bind(name);
    file.open_append();
    EXPECT_EQ(INOUTRES, 0) << name;
    file.write_line("emu");
    file.close();
    EXPECT_EQ(INOUTRES, 0) << name;
  }
  EXPECT_EQ(seam.count(Call::Fdatasync), 0);
  char got[16] = {};
  EXPECT_EQ(::read(reader.fd, got, sizeof got), 5);
}

struct SyncFault {
  const char* name;
  int errnum;
  std::uint16_t number;
  const char* says;
  friend void PrintTo(const SyncFault& f, std::ostream* os) { *os << f.name; }
};

const SyncFault kSyncFaults[] = {
    {"EIO", EIO, kGeneralFailure, "Input/output error"},
    {"ENOSPC", ENOSPC, kDiskFull, "No space left on device"},
    {"EROFS", EROFS, kWriteProtected, "Read-only file system"},
};

class FailedSync : public DurableClose, public testing::WithParamInterface<SyncFault> {};

TEST_P(FailedSync, IsTheClosesFailureAndStillCloses) {
  const SyncFault& f = GetParam();
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  file.write_line("emu");
  seam.arm(Call::Fdatasync, f.errnum);
  file.close();
  EXPECT_EQ(INOUTRES, f.number);
  EXPECT_EQ(failure_reason_line(), "lexvocab: cannot sync '" + path_ + "' to the disk: " + f.says + "\n");
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(lowest_free_fd(), free_fd_);
  EXPECT_EQ(seam.count(Call::Close), 1);
}

INSTANTIATE_TEST_SUITE_P(Errnos, FailedSync, testing::ValuesIn(kSyncFaults),
                         [](const testing::TestParamInfo<SyncFault>& info) { return std::string(info.param.name); });

// A close that fails after the sync has the last word, as after a failed
// flush.
TEST_F(DurableClose, ACloseFailureAfterTheSyncLeavesItsNumber) {
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  file.write_line("emu");
  seam.arm(Call::Close, EROFS);
  file.close();
  EXPECT_EQ(INOUTRES, kWriteProtected);
  EXPECT_EQ(seam.count(Call::Fdatasync), 1) << "synced before the close";
  EXPECT_EQ(bytes_of(path_), "emu\r\n");
}

}  // namespace
