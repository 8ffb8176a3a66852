// A close makes the words it wrote durable before it reports success: the
// last block goes out, the data is synced, then the file is closed (which
// lets go of the lock the first block took). A device or FIFO has nothing
// to sync; a failed sync is the close's failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  // The kinds of the calls made since the seam was last cleared, in order,
  // but for the folders the name is walked through.
  static std::vector<Call> calls_made() {
    std::vector<Call> kinds;
    for (const CallRecord& r : seam.records)
      if (r.call != Call::WalkThrough && r.call != Call::CloseFolder) kinds.push_back(r.call);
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
  // The new name reaches the disk with its folder's sync, found as the
  // backup's folder is, before any word is written.
  EXPECT_EQ(calls_made(),
            (std::vector<Call>{Call::Open, Call::Fstat, Call::Fstatat, Call::Openat, Call::Fstatat, Call::Fsync,
                               Call::Flock, Call::Write, Call::Write, Call::Write, Call::Fdatasync, Call::Close}));
  EXPECT_EQ(seam.of(Call::Fdatasync)[0].offset, 264) << "synced behind the last byte";
}

// A name the create made reaches the disk with the folder that holds the
// file, synced before the first word goes out: the folder the name
// finally reaches, once a link is followed.
struct MadeName {
  const char* name;
  void (*arrange)(const TempDir& dir);  // w.dat, and whatever it reaches
  const char* folder;                   // of the file made, from the directory
  friend void PrintTo(const MadeName& m, std::ostream* os) { *os << m.name; }
};

const MadeName kMadeNames[] = {
    {"ANewFile", [](const TempDir&) {}, "."},
    {"AnEmptyFile", [](const TempDir& d) { put_bytes(d / "w.dat", ""); }, "."},
    {"ADanglingLinkIntoAnotherFolder",
     [](const TempDir& d) {
       ASSERT_EQ(::mkdir((d / "sub").c_str(), 0755), 0);
       ASSERT_EQ(::symlink("sub/real.dat", (d / "w.dat").c_str()), 0);
     },
     "sub"},
};

// The inode of each descriptor fsync was asked to sync, in order.
std::vector<ino_t> synced_inodes;
int fsync_noting_inode(int fd) {
  struct stat st {};
  synced_inodes.push_back(::fstat(fd, &st) == 0 ? st.st_ino : 0);
  return faulty::fsync(fd);
}

class MadeNameSynced : public DurableClose, public testing::WithParamInterface<MadeName> {};

TEST_P(MadeNameSynced, ItsFolderIsSyncedBeforeTheFirstWord) {
  const MadeName& m = GetParam();
  m.arrange(dir_);
  FileCalls calls = kFaultyCalls;
  calls.fsync = fsync_noting_inode;
  synced_inodes.clear();
  TextFile file(calls);
  file.bind(path_);
  file.create();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  struct stat folder {};
  ASSERT_EQ(::stat((dir_ / m.folder).c_str(), &folder), 0);
  EXPECT_EQ(synced_inodes, std::vector<ino_t>{folder.st_ino}) << "the folder that holds the file, once";
  const std::vector<Call> kinds = calls_made();
  const auto synced = std::find(kinds.begin(), kinds.end(), Call::Fsync);
  EXPECT_LT(synced, std::find(kinds.begin(), kinds.end(), Call::Write)) << "synced before the first word";
  EXPECT_EQ(lowest_free_fd(), free_fd_);
}

INSTANTIATE_TEST_SUITE_P(Names, MadeNameSynced, testing::ValuesIn(kMadeNames),
                         [](const testing::TestParamInfo<MadeName>& info) { return std::string(info.param.name); });

// The folder's sync failing is the create's failure; a folder that may
// not be read (its descriptor to sync by is refused) cannot be synced,
// and the create goes on.
TEST_F(DurableClose, AFailedSyncOfTheNewNamesFolderFailsTheCreate) {
  struct Case {
    Call call;
    int skip;
    int errnum;
    std::uint16_t number;
  };
  for (const Case& c : {Case{Call::Fsync, 0, EIO, kGeneralFailure}, Case{Call::Openat, 0, EACCES, 0}}) {
    seam = Seam{};
    seam.arm(c.call, c.errnum, c.skip);
    INOUTRES = 0;
    ::unlink(path_.c_str());
    TextFile file(kFaultyCalls);
    file.bind(path_);
    file.create();
    EXPECT_EQ(seam.count(c.call), c.skip + 1) << "the fault was never reached";
    EXPECT_EQ(INOUTRES, c.number);
    if (c.number != 0) {
      EXPECT_EQ(file.state(), TextFile::State::Closed);
      EXPECT_EQ(failure_reason_line(), "lexvocab: cannot create '" + path_ + "': " + std::strerror(c.errnum) + "\n");
    } else {
      file.close();
    }
    EXPECT_EQ(lowest_free_fd(), free_fd_) << "a descriptor is left open";
  }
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
  const FifoWithReader reader(fifo);
  ASSERT_TRUE(reader.ready());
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
  EXPECT_EQ(::read(reader.reader(), got, sizeof got), 5);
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
  const int closes_before = seam.count(Call::Close);
  file.close();
  EXPECT_EQ(INOUTRES, f.number);
  EXPECT_EQ(failure_reason_line(), "lexvocab: cannot sync '" + path_ + "' to the disk: " + f.says + "\n");
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(lowest_free_fd(), free_fd_);
  EXPECT_EQ(seam.count(Call::Close) - closes_before, 1);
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
  seam.arm(Call::Close, EROFS, seam.count(Call::Close));
  file.close();
  EXPECT_EQ(INOUTRES, kWriteProtected);
  EXPECT_EQ(seam.count(Call::Fdatasync), 1) << "synced before the close";
  EXPECT_EQ(bytes_of(path_), "emu\r\n");
}

}  // namespace
