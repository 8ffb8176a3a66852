// The backup that Make a new file leaves of what it empties, on every
// system: what gets one, and that a backup whose calls fail on the way
// leaves nothing behind (the rest: backup_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kWords = "cat\r\ndog\r\n";
const std::string kOlder = "older\r\n";

struct Kept {
  const char* name;
  std::function<void(const TempDir&)> before;  // sets up w.dat (and w.dat~)
  std::string backup;                          // what w.dat~ holds after; "<missing>" for none
  friend void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }
};

const Kept kKept[] = {
    {"NonEmptyFile", [](const TempDir& d) { put_bytes(d / "w.dat", kWords); }, kWords},
    {"OlderBackupReplaced",
     [](const TempDir& d) {
       put_bytes(d / "w.dat", kWords);
       put_bytes(d / "w.dat~", "older, and longer than the new one\r\n");
     },
     kWords},
    {"EmptyFileKeepsTheOlderBackup",
     [](const TempDir& d) {
       put_bytes(d / "w.dat", "");
       put_bytes(d / "w.dat~", "older\r\n");
     },
     "older\r\n"},
    {"EmptyFileGetsNone", [](const TempDir& d) { put_bytes(d / "w.dat", ""); }, "<missing>"},
    {"NewFileGetsNone", [](const TempDir&) {}, "<missing>"},
    // A file larger than one copy block, and not a multiple of it.
    {"LargeFile", [](const TempDir& d) { put_bytes(d / "w.dat", std::string(10000, 'x') + "\r\n"); },
     std::string(10000, 'x') + "\r\n"},
};

class BackupKept : public testing::TestWithParam<Kept> {};

TEST_P(BackupKept, CreateKeepsTheOldBytesAndEmptiesTheFileInPlace) {
  const Kept& k = GetParam();
  TempDir dir;
  k.before(dir);
  const FileCalls& real = posix_file_calls();
  FileStatus before{};
  const bool existed = real.stat((dir / "w.dat").c_str(), &before) == 0;
  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir / "w.dat~"), k.backup);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "");
  if (existed) {
    FileStatus after{};
    ASSERT_EQ(real.stat((dir / "w.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the word file itself is emptied, not replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  for (const std::string& name : files_in(dir.path()))
    EXPECT_TRUE(name == "w.dat" || name == "w.dat~" || name == "target") << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupKept, testing::ValuesIn(kKept),
                         [](const testing::TestParamInfo<Kept>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures on the way: the word file's table of calls with one made to fail.

struct Failing {
  const char* name;
  Call call;
  int skip;  // calls of that kind that go through first
  int errnum;
  std::uint16_t number;
  bool named = false;     // the backup had its name already: it holds the words
  bool own_step = false;  // a step of the create itself, before the backup
  friend void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }
};

// In the order the calls come (the log test below shows it): the word
// file's open and fstat, the lock and a second fstat, the links followed
// to the folder (the walk's descriptor, then one to sync it by), the
// copy's own descriptor of the file, the copy, its sync and its name, the
// folder's sync, the look for copies a killed run left, the emptying.
#ifdef _WIN32
// Windows follows the name itself: the walk asks where the file it opened
// is, which takes an open and a close of its own.
constexpr Call kFollowing = Call::FinalPath;
constexpr int kWalksOwn = 1;
#else
constexpr Call kFollowing = Call::Fstatat;
constexpr int kWalksOwn = 0;
#endif
const Failing kFailing[] = {
    {"FollowingTheNameFails", kFollowing, 0, EACCES, 5},
    {"FstatAfterTheLockFails", Call::Fstat, 1, EIO, 162, false, true},
    {"OpeningTheFileToCopyFails", Call::Open, 1 + kWalksOwn, EMFILE, 4},
    {"FstatOfTheFileToCopyFails", Call::Fstat, 2, EIO, 162},
    {"CreatingTheCopyFails", Call::Open, 2 + kWalksOwn, EACCES, 5},
#if LEXVOCAB_LINUX
    {"FirstCopyFails", Call::CopyFileRange, 0, ENOSPC, 101},
    {"DiskFullMidCopy", Call::CopyFileRange, 2, ENOSPC, 101},
    {"ALimitMidCopy", Call::CopyFileRange, 2, EFBIG, 101},
    {"NamingTheUnnamedCopyFails", Call::Linkat, 0, EROFS, 150},
#else
    {"FirstReadFails", Call::Read, 0, EIO, 162},
    {"DiskFullMidCopy", Call::Write, 2, ENOSPC, 101},
    {"ALimitMidCopy", Call::Write, 2, EFBIG, 101},
#endif
    {"SyncingTheCopyFails", Call::Fsync, 0, EIO, 162},
    {"ClosingTheCopyFails", Call::Close, kWalksOwn, EIO, 162},
    {"RenameFails", Call::Renameat, 0, EXDEV, 162},
    {"SyncingTheDirectoryFails", Call::Fsync, 1, EIO, 162, true},
    {"EmptyingFails", Call::Ftruncate, 0, EIO, 162, true},
};

class BackupFailing : public testing::TestWithParam<Failing> {};

TEST_P(BackupFailing, LeavesTheWordsTheOlderBackupAndNoTemporaryFile) {
  const Failing& f = GetParam();
  TempDir dir;
  const std::string big = std::string(6000, 'y') + "\r\n";
  put_bytes(dir / "w.dat", big);
  put_bytes(dir / "w.dat~", kOlder);
  seam = Seam{};
  seam.write_limit = 2000;  // the copy takes several calls
  seam.arm(f.call, f.errnum, f.skip);
  const int free_fd = lowest_free_fd();
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  EXPECT_GE(seam.count(f.call), f.skip + 1) << "the fault was never reached";
  EXPECT_EQ(INOUTRES, f.number);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(bytes_of(dir / "w.dat"), big) << "nothing emptied";
  EXPECT_EQ(bytes_of(dir / "w.dat~"), f.named ? big : kOlder);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
  EXPECT_EQ(lowest_free_fd(), free_fd) << "a descriptor is left open";
  if (f.own_step) {
    EXPECT_EQ(failure_reason_line(),
              "lexvocab: cannot create '" + (dir / "w.dat") + "': " + std::strerror(f.errnum) + "\n");
  } else if (!f.named) {
    EXPECT_EQ(failure_reason_line(), "lexvocab: cannot keep a backup of '" + (dir / "w.dat") + "' as '" +
                                         (dir / "w.dat~") + "': " + std::strerror(f.errnum) +
                                         "; the file is as it was\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupFailing, testing::ValuesIn(kFailing),
                         [](const testing::TestParamInfo<Failing>& info) { return std::string(info.param.name); });

TEST(Backup, WritesTakenInPartAreCarriedOn) {
  TempDir dir;
  const std::string big = std::string(9000, 'z') + "\r\n";
  put_bytes(dir / "w.dat", big);
  seam = Seam{};
  seam.write_limit = 1000;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(bytes_of(dir / "w.dat~"), big);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
}

}  // namespace
