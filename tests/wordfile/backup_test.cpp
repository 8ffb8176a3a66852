// The backup that Make a new file leaves of what it empties: what gets one,
// what does not, and that a backup that fails leaves nothing behind.

#include "backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Kept {
  const char* name;
  std::function<void(const TempDir&)> before;  // sets up w.dat (and w.dat~)
  std::string backup;                          // what w.dat~ holds after; "<missing>" for none
  friend void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }
};

const std::string kWords = "cat\r\ndog\r\n";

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
    {"ThroughASymlinkTheBytesOfItsTarget",
     [](const TempDir& d) {
       put_bytes(d / "target", kWords);
       ASSERT_EQ(::symlink("target", (d / "w.dat").c_str()), 0);
     },
     kWords},
    // A file larger than one copy block, and not a multiple of it.
    {"LargeFile", [](const TempDir& d) { put_bytes(d / "w.dat", std::string(10000, 'x') + "\r\n"); },
     std::string(10000, 'x') + "\r\n"},
};

class BackupKept : public testing::TestWithParam<Kept> {};

TEST_P(BackupKept, CreateKeepsTheOldBytesAndEmptiesTheFileInPlace) {
  const Kept& k = GetParam();
  TempDir dir;
  k.before(dir);
  struct stat before {};
  const bool existed = ::stat((dir / "w.dat").c_str(), &before) == 0;
  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir / "w.dat~"), k.backup);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "");
  if (existed) {
    struct stat after {};
    ASSERT_EQ(::stat((dir / "w.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the word file itself is emptied, not replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  for (const std::string& name : files_in(dir.path()))
    EXPECT_TRUE(name == "w.dat" || name == "w.dat~" || name == "target") << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupKept, testing::ValuesIn(kKept),
                         [](const testing::TestParamInfo<Kept>& info) { return std::string(info.param.name); });

TEST(Backup, TheWordFileKeepsItsLinksAndTheBackupItsMode) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords, 0640);
  ::chmod((dir / "w.dat").c_str(), 0640);  // whatever the umask
  ASSERT_EQ(::link((dir / "w.dat").c_str(), (dir / "other-name").c_str()), 0);
  TextFile file;
  file.bind(dir / "w.dat");
  file.create();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(bytes_of(dir / "other-name"), "emu\r\n") << "both names still share the one file";
  struct stat backup {};
  ASSERT_EQ(::stat((dir / "w.dat~").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_nlink, 1u);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(backup.st_mode & 0777, 0640u & ~mask) << "no more open than the file it copies";
  EXPECT_EQ(bytes_of(dir / "w.dat~"), kWords);
}

// Nothing but a regular file is opened: a FIFO would block the open, and a
// device has no bytes to keep.
TEST(Backup, NoneOfAFifoOrADeviceAndTheyAreNeverOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "device.dat").c_str()), 0);
  for (const char* name : {"fifo.dat", "device.dat"}) {
    keep_backup((dir / name).c_str());
    EXPECT_EQ(size_of(dir / (std::string(name) + "~")), -1) << name;
  }
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"device.dat", "fifo.dat"}));
}

TEST(Backup, NoneInADirectoryThatCannotBeWrittenAndTheFileIsStillMade) {
  TempDir dir;
  const std::string ro = dir / "ro";
  ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
  put_bytes(ro + "/w.dat", kWords, 0666);
  ::chmod((ro + "/w.dat").c_str(), 0666);
  ::chmod(ro.c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  struct Outcome {
    int inoutres;
    long long size;
    long long backup_size;
  } outcome{};
  // Root may write anywhere, so the check runs as nobody.
  ASSERT_TRUE(in_child(
      [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return Outcome{-1, -1, -1};
        INOUTRES = 0;
        TextFile file;
        file.bind(ro + "/w.dat");
        file.create();
        file.close();
        return Outcome{INOUTRES, size_of(ro + "/w.dat"), size_of(ro + "/w.dat~")};
      },
      outcome));
  EXPECT_EQ(outcome.inoutres, 0);
  EXPECT_EQ(outcome.size, 0);
  EXPECT_EQ(outcome.backup_size, -1);
  EXPECT_EQ(files_in(ro), std::vector<std::string>{"w.dat"});
  ::chmod(ro.c_str(), 0755);  // so that it can be cleared away
}

// ---------------------------------------------------------------------------
// Failures on the way: the word file's table of calls with one made to fail.

struct Failing {
  const char* name;
  Call call;
  int skip;  // calls of that kind that go through first
  int errnum;
  friend void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }
};

const Failing kFailing[] = {
    {"StatFails", Call::Stat, 0, EACCES},
    {"OpeningTheFileFails", Call::Open, 0, EACCES},
    {"FstatOfTheOpenFileFails", Call::Fstat, 0, EIO},
    {"CreatingTheCopyFails", Call::Open, 1, EACCES},
    {"FirstReadFails", Call::Read, 0, EIO},
    {"ReadFailsMidCopy", Call::Read, 1, EIO},
    {"FirstWriteFails", Call::Write, 0, ENOSPC},
    {"DiskFullMidCopy", Call::Write, 1, ENOSPC},
    {"ClosingTheCopyFails", Call::Close, 1, EIO},
    {"RenameFails", Call::Rename, 0, EXDEV},
};

class BackupFailing : public testing::TestWithParam<Failing> {};

TEST_P(BackupFailing, LeavesTheOlderBackupNoTemporaryFileAndErrnoAsItWas) {
  const Failing& f = GetParam();
  TempDir dir;
  const std::string big = std::string(6000, 'y') + "\r\n";  // two copy blocks
  put_bytes(dir / "w.dat", big);
  put_bytes(dir / "w.dat~", "older\r\n");
  seam = Seam{};
  seam.arm(f.call, f.errnum, f.skip);
  const int free_fd = lowest_free_fd();
  errno = ENOTTY;  // the caller's
  keep_backup((dir / "w.dat").c_str(), kFaultyCalls);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_GE(seam.count(f.call), f.skip + 1) << "the fault was never reached";
  EXPECT_EQ(bytes_of(dir / "w.dat~"), "older\r\n");
  EXPECT_EQ(bytes_of(dir / "w.dat"), big);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
  EXPECT_EQ(lowest_free_fd(), free_fd) << "a descriptor is left open";
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupFailing, testing::ValuesIn(kFailing),
                         [](const testing::TestParamInfo<Failing>& info) { return std::string(info.param.name); });

// The word file and its backup share one table: a fault meant for the
// backup reaches it through the word file's calls, and one log holds both.
TEST(Backup, GoesThroughTheWordFilesCalls) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  seam = Seam{};
  seam.arm(Call::Rename, EXDEV);
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(seam.count(Call::Rename), 1);
  EXPECT_EQ(size_of(dir / "w.dat~"), -1) << "the fault reached the backup";
  EXPECT_GE(seam.count(Call::Open), 3) << "the copy's two opens and the word file's one, in one log";
}

TEST(Backup, WritesTakenInPartAreCarriedOn) {
  TempDir dir;
  const std::string big = std::string(9000, 'z') + "\r\n";
  put_bytes(dir / "w.dat", big);
  seam = Seam{};
  seam.write_limit = 1000;
  keep_backup((dir / "w.dat").c_str(), kFaultyCalls);
  EXPECT_EQ(bytes_of(dir / "w.dat~"), big);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
}

TEST(Backup, ABackupNameTakenByADirectoryIsLeftAlone) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  ASSERT_EQ(::mkdir((dir / "w.dat~").c_str(), 0755), 0);
  put_bytes(dir / "w.dat~/inside", "x");
  keep_backup((dir / "w.dat").c_str());
  EXPECT_EQ(bytes_of(dir / "w.dat~/inside"), "x");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
}

}  // namespace
