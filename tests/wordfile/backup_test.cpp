// The backup that Make a new file leaves of what it empties: what gets one,
// what does not, and that a backup that fails leaves nothing behind.

#include "backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "small_file_system.h"
#include "text_file.h"
#include "word_files.h"

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kWords = "cat\r\ndog\r\n";
constexpr uid_t kNobody = 65534;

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

// The backup is its owner's as the file is, so that they can read their
// old words, where the program may give it: as root. A user who may not
// gives it their own, and the backup is made all the same.
struct Owned {
  const char* name;
  uid_t file_owner;
  gid_t file_group;
  mode_t mode;
  bool run_as_nobody;
  uid_t backup_owner;
  gid_t backup_group;
  friend void PrintTo(const Owned& o, std::ostream* os) { *os << o.name; }
};

const Owned kOwned[] = {
    {"RootGivesItTheFilesOwner", kNobody, kNobody, 0600, false, kNobody, kNobody},
    {"RootGivesItTheFilesGroup", 0, kNobody, 0640, false, 0, kNobody},
    {"NobodyMayNotGiveItRootsAndKeepsTheirOwn", 0, 0, 0666, true, kNobody, kNobody},
};

class BackupOwner : public testing::TestWithParam<Owned> {};

TEST_P(BackupOwner, IsTheFilesWhereTheProgramMayGiveIt) {
  const Owned& o = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own files as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // a folder nobody may make the backup in
  put_bytes(dir / "w.dat", kWords);
  ASSERT_EQ(::chown((dir / "w.dat").c_str(), o.file_owner, o.file_group), 0);
  ASSERT_EQ(::chmod((dir / "w.dat").c_str(), o.mode), 0);
  struct Outcome {
    int inoutres = -1;
  } outcome{};
  ASSERT_TRUE(in_child(
      [&] {
        Outcome result;
        if (o.run_as_nobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return result;
        ::umask(0);
        INOUTRES = 0;
        TextFile file;
        file.bind(dir / "w.dat");
        file.create();
        file.close();
        result.inoutres = INOUTRES;
        return result;
      },
      outcome));
  EXPECT_EQ(outcome.inoutres, 0);
  struct stat backup {};
  ASSERT_EQ(::stat((dir / "w.dat~").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_uid, o.backup_owner);
  EXPECT_EQ(backup.st_gid, o.backup_group);
  EXPECT_EQ(backup.st_mode & 07777, o.mode) << "the mode as the file's";
  EXPECT_EQ(bytes_of(dir / "w.dat~"), kWords);
}

INSTANTIATE_TEST_SUITE_P(Owners, BackupOwner, testing::ValuesIn(kOwned),
                         [](const testing::TestParamInfo<Owned>& info) { return std::string(info.param.name); });

// Only a regular file gets a backup: a device has no bytes to keep, and a
// FIFO's bytes are someone else's.
// A folder of the user's that may be passed through and written but not
// read (mode 0311) takes the backup: the walk holds it only to look names
// up; what cannot be done without reading it (its sync, the look for copies
// a killed run left) is passed by.
TEST(Backup, IsMadeInAFolderThatMayNotBeRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the request as nobody";
  if (!LEXVOCAB_LINUX) GTEST_SKIP() << "the portable walk needs read access to each folder on the way";
  TempDir temp;
  ::chmod(temp.path().c_str(), 0755);  // for nobody to pass through
  const std::string dir = temp / "sub";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  put_bytes(dir + "/w.dat", kWords);
  ASSERT_EQ(::chown((dir + "/w.dat").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0311), 0);
  const auto outcome =
      create_in_child(dir + "/w.dat", "gnu", [] { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; });
  ASSERT_TRUE(outcome);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(outcome->inoutres, 0) << outcome->reason;
  EXPECT_EQ(bytes_of(dir + "/w.dat"), "gnu\r\n");
  EXPECT_EQ(bytes_of(dir + "/w.dat~"), kWords);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"w.dat", "w.dat~"}));
}

// A file exactly as large as the file-size limit can be copied whole: the
// copy is refused only the look past its end.
TEST(Backup, IsMadeOfAFileExactlyAtTheFileSizeLimit) {
  TempDir dir;
  std::string words;
  for (int i = 1000; i < 1128; ++i) words += "wd" + std::to_string(i) + "\r\n";
  ASSERT_EQ(words.size(), 1024u);
  put_bytes(dir / "w.dat", words);
  const auto outcome = create_in_child(dir / "w.dat", "x", [] {
    ::signal(SIGXFSZ, SIG_IGN);  // as the program has it
    const rlimit lim{1024, 1024};
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->inoutres, 0) << outcome->reason;
  EXPECT_EQ(bytes_of(dir / "w.dat~"), words);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "x\r\n");
}

#if LEXVOCAB_LINUX
// Some kernels refuse the kernel's copy at the end of such a file, where
// it would give 0, with EFBIG: the copy is whole all the same.
TEST(Backup, AKernelCopyRefusedAtTheEndOfTheFileIsWhole) {
  TempDir dir;
  const std::string big = std::string(5998, 'u') + "\r\n";
  put_bytes(dir / "w.dat", big);
  seam = Seam{};
  seam.write_limit = 2000;
  seam.arm(Call::CopyFileRange, EFBIG, 3);  // the one after the last byte
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(seam.count(Call::CopyFileRange), 4);
  EXPECT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(bytes_of(dir / "w.dat~"), big);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "");
}
#endif

#if LEXVOCAB_LINUX
// A folder that may be passed through but not read cannot be synced alone:
// the backup's name reaches the disk by its file system's sync, before the
// file is emptied.
TEST(Backup, InAFolderThatMayNotBeReadIsOnTheDiskBeforeTheEmptying) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  seam = Seam{};
  seam.arm(Call::Openat, EACCES, 0, true);  // every folder opened to sync or read it
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0) << failure_reason_line();
  const auto first = [](Call call) {
    const auto& r = seam.records;
    return std::find_if(r.begin(), r.end(), [&](const CallRecord& c) { return c.call == call; }) - r.begin();
  };
  ASSERT_EQ(seam.count(Call::Syncfs), 1);
  ASSERT_EQ(seam.count(Call::Ftruncate), 1);
  EXPECT_LT(first(Call::Syncfs), first(Call::Ftruncate));
  EXPECT_EQ(bytes_of(dir / "w.dat~"), kWords);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "");
}
#endif

TEST(Backup, NoneOfAFifoOrADevice) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "device.dat").c_str()), 0);
  // The test holds the FIFO's other end, so the create's open need not wait.
  struct HeldOpen {
    int fd;
    ~HeldOpen() {
      if (fd >= 0) ::close(fd);
    }
  } other_end{::open((dir / "fifo.dat").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(other_end.fd, 0);
  for (const char* name : {"fifo.dat", "device.dat"}) {
    INOUTRES = 0;
    TextFile file;
    file.bind(dir / name);
    file.create();
    file.close();
    EXPECT_EQ(INOUTRES, 0) << name;
  }
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"device.dat", "fifo.dat"}));
}

// ---------------------------------------------------------------------------
// A word file reached through links: the backup goes beside the file the
// name finally reaches, named after it, and the words are in exactly one
// backup whatever the arrangement.

// Every regular file under `dir` and what it holds, by its path from `dir`.
std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[std::filesystem::relative(entry.path(), dir).string()] = bytes_of(entry.path().string());
  return files;
}

// The names and sizes only, for a failure message.
std::string sizes_in(const std::map<std::string, std::string>& tree) {
  std::string text;
  for (const auto& [name, bytes] : tree) text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return text;
}

struct Linked {
  const char* name;
  std::function<void(const TempDir&)> arrange;  // w.dat and whatever it reaches
  const char* file;                             // the file the words were in
  const char* backup;                           // where they are now
  friend void PrintTo(const Linked& l, std::ostream* os) { *os << l.name; }
};

void link_to(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

const Linked kLinked[] = {
    {"ASymlinkToItsOwnBackupName",
     [](const TempDir& d) {
       put_bytes(d / "w.dat~", kWords);
       link_to("w.dat~", d / "w.dat");
     },
     "w.dat~", "w.dat~~"},
    {"ASymlinkBeside",
     [](const TempDir& d) {
       put_bytes(d / "target", kWords);
       link_to("target", d / "w.dat");
     },
     "target", "target~"},
    {"AChainOfLinks",
     [](const TempDir& d) {
       put_bytes(d / "target", kWords);
       link_to("target", d / "l2");
       link_to("l2", d / "l1");
       link_to("l1", d / "w.dat");
     },
     "target", "target~"},
    {"ALinkIntoAnotherDirectory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d / "sub");
       put_bytes(d / "sub/real.dat", kWords);
       link_to("sub/real.dat", d / "w.dat");
     },
     "sub/real.dat", "sub/real.dat~"},
    {"ARelativeLinkInTheOtherDirectory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d / "sub");
       put_bytes(d / "sub/real.dat", kWords);
       link_to("real.dat", d / "sub/l");
       link_to("sub/l", d / "w.dat");
     },
     "sub/real.dat", "sub/real.dat~"},
    {"AnAbsoluteLinkBackToTheOldBackup",
     [](const TempDir& d) {
       std::filesystem::create_directory(d / "sub");
       put_bytes(d / "sub/w.dat~", kWords);
       link_to(d / "sub/w.dat~", d / "w.dat");
     },
     "sub/w.dat~", "sub/w.dat~~"},
    {"AHardLink",
     [](const TempDir& d) {
       put_bytes(d / "other", kWords);
       ASSERT_EQ(::link((d / "other").c_str(), (d / "w.dat").c_str()), 0);
     },
     "w.dat", "w.dat~"},
};

class BackupThroughLinks : public testing::TestWithParam<Linked> {};

TEST_P(BackupThroughLinks, TheWordsAreInExactlyOneBackupAndTheFileIsEmptiedInPlace) {
  const Linked& l = GetParam();
  TempDir dir;
  l.arrange(dir);
  struct stat before {};
  ASSERT_EQ(::stat((dir / l.file).c_str(), &before), 0);
  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "w.dat");
  file.create();
  file.write_line("emu");
  file.close();
  ASSERT_EQ(INOUTRES, 0);
  std::vector<std::string> holding_the_words;
  for (const auto& [name, bytes] : tree_of(dir.path()))
    if (bytes == kWords) holding_the_words.push_back(name);
  EXPECT_EQ(holding_the_words, std::vector<std::string>{l.backup});
  EXPECT_EQ(bytes_of(dir / l.file), "emu\r\n");
  struct stat after {};
  ASSERT_EQ(::stat((dir / l.file).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "emptied in place";
  EXPECT_EQ(bytes_of(dir / "w.dat"), "emu\r\n") << "the name still reaches it";
}

INSTANTIATE_TEST_SUITE_P(Arrangements, BackupThroughLinks, testing::ValuesIn(kLinked),
                         [](const testing::TestParamInfo<Linked>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// No backup, no emptying: real conditions in which the backup cannot be
// made. The create fails with the number of the call that failed, says
// why, and leaves every file as it was.

enum class Limit { None, FileSize, Descriptors };

struct Refusal {
  const char* name;
  std::function<void(const std::string& dir)> arrange;  // w.dat and w.dat~ in `dir`
  bool as_nobody = false;
  Limit limit = Limit::None;
  std::size_t small_file_system = 0;  // bytes; 0 for the usual temporary directory
  int errnum = 0;
  std::uint16_t number = 0;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

const std::string kOlder = "older\r\n";

void words_and_older_backup(const std::string& dir) {
  put_bytes(dir + "/w.dat", kWords);
  put_bytes(dir + "/w.dat~", kOlder);
}

const Refusal kRefusals[] = {
    {"TheBackupNameIsADirectory",
     [](const std::string& d) {
       put_bytes(d + "/w.dat", kWords);
       std::filesystem::create_directory(d + "/w.dat~");
       put_bytes(d + "/w.dat~/inside", "x");
     },
     false, Limit::None, 0, EISDIR, 5},
    {"TheDirectoryTakesNoNewFile",
     [](const std::string& d) {
       words_and_older_backup(d);
       ::chmod((d + "/w.dat").c_str(), 0666);
       ::chmod(d.c_str(), 0555);
     },
     true, Limit::None, 0, EACCES, 5},
    {"AnotherUsersBackupInAStickyDirectory",
     [](const std::string& d) {
       words_and_older_backup(d);
       ::chmod(d.c_str(), 01777);
       ASSERT_EQ(::chown((d + "/w.dat").c_str(), kNobody, kNobody), 0);
     },
     true, Limit::None, 0, EPERM, 5},
    {"TheDiskIsFull",
     [](const std::string& d) {
       put_bytes(d + "/w.dat", std::string(40 << 10, 'w') + "\r\n");
       put_bytes(d + "/w.dat~", kOlder);
     },
     false, Limit::None, 64 << 10, ENOSPC, 101},
    {"AFileSizeLimitBelowTheFilesSize",
     [](const std::string& d) {
       put_bytes(d + "/w.dat", std::string(20000, 'w') + "\r\n");
       put_bytes(d + "/w.dat~", kOlder);
     },
     false, Limit::FileSize, 0, EFBIG, 101},
    {"NoFreeDescriptorForTheCopy", words_and_older_backup, false, Limit::Descriptors, 0, EMFILE, 4},
};

class BackupRefused : public testing::TestWithParam<Refusal> {};

TEST_P(BackupRefused, FailsTheCreateAndLeavesEveryFileAsItWas) {
  const Refusal& r = GetParam();
  if (r.as_nobody && ::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as nobody";
  std::optional<SmallFileSystem> small;
  TempDir temp;
  std::string dir = temp / "d";
  if (r.small_file_system != 0) {
    small.emplace(r.small_file_system);
    if (!small->mounted()) GTEST_SKIP() << small->why_not();
    dir = small->path().string();
  } else {
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ::chmod(temp.path().c_str(), 0755);  // for nobody to pass through
  }
  r.arrange(dir);
  const auto before = tree_of(dir);
  const std::string path = dir + "/w.dat";
  struct Outcome {
    int inoutres = -1;
    int state = -1;
    char reason[512] = {};
  } outcome{};
  ASSERT_TRUE(in_child(
      [&] {
        Outcome o;
        ::signal(SIGXFSZ, SIG_IGN);  // as the program has it
        if (r.as_nobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return o;
        if (r.limit == Limit::FileSize) {
          const rlimit lim{4096, 4096};
          if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return o;
        }
        if (r.limit == Limit::Descriptors) {
          // Room for the word file and a folder it is opened through, none
          // for the two folders at a time that the backup's walk holds.
          const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          ::close(first);
          ::close(second);
          const auto room = static_cast<rlim_t>(second + 1);
          const rlimit lim{room, room};
          if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return o;
        }
        INOUTRES = 0;
        TextFile file;
        file.bind(path);
        file.create();
        o.inoutres = INOUTRES;
        o.state = static_cast<int>(file.state());
        const std::string reason = failure_reason_line();
        reason.copy(o.reason, sizeof o.reason - 1);
        return o;
      },
      outcome));
  ::chmod(dir.c_str(), 0755);  // so that it can be looked at and cleared away
  EXPECT_EQ(outcome.inoutres, r.number);
  EXPECT_EQ(outcome.state, static_cast<int>(TextFile::State::Closed));
  EXPECT_EQ(std::string(outcome.reason), "lexvocab: cannot keep a backup of '" + path + "' as '" + path +
                                             "~': " + std::strerror(r.errnum) + "; the file is as it was\n");
  const auto after = tree_of(dir);
  EXPECT_TRUE(after == before) << "every file as it was, and no other: before " << sizes_in(before) << ", after "
                               << sizes_in(after);
  std::vector<std::string> names = files_in(dir);
  std::erase(names, "lost+found");
  EXPECT_EQ(names, (std::vector<std::string>{"w.dat", "w.dat~"}));
}

INSTANTIATE_TEST_SUITE_P(Conditions, BackupRefused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

#if LEXVOCAB_LINUX
// What a file system or a system without the Linux calls answers: the
// backup is made the portable way instead, just as whole.
struct Fallback {
  const char* name;
  Call call;
  int skip;
  int errnum;
  bool named_copy;  // else the copy through a buffer
  friend void PrintTo(const Fallback& f, std::ostream* os) { *os << f.name; }
};

const Fallback kFallbacks[] = {
    {"NoUnnamedFilesEOPNOTSUPP", Call::Open, 2, EOPNOTSUPP, true},
    {"NoUnnamedFilesEISDIR", Call::Open, 2, EISDIR, true},
    {"NoUnnamedFilesEINVAL", Call::Open, 2, EINVAL, true},
    {"NoProcToNameTheCopyThrough", Call::Linkat, 0, ENOENT, true},
    {"NoKernelCopyEXDEV", Call::CopyFileRange, 0, EXDEV, false},
    {"NoKernelCopyENOSYS", Call::CopyFileRange, 0, ENOSYS, false},
    {"NoKernelCopyHalfWay", Call::CopyFileRange, 1, EOPNOTSUPP, false},
};

class BackupFallback : public testing::TestWithParam<Fallback> {};

TEST_P(BackupFallback, StillMakesAWholeBackupAndLeavesNothingElse) {
  const Fallback& f = GetParam();
  TempDir dir;
  const std::string big = std::string(6000, 'v') + "\r\n";
  put_bytes(dir / "w.dat", big);
  seam = Seam{};
  seam.write_limit = 2000;
  seam.arm(f.call, f.errnum, f.skip);
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_GE(seam.count(f.call), f.skip + 1) << "the fault was never reached";
  if (f.named_copy) {
    const auto named = std::find_if(seam.records.begin(), seam.records.end(), [](const CallRecord& r) {
      return r.call == Call::Open && (r.arg & O_EXCL) && r.result >= 0;
    });
    EXPECT_NE(named, seam.records.end()) << "no copy under a temporary name";
  } else {
    EXPECT_GT(seam.count(Call::Write), 0) << "no copy through the buffer";
  }
  EXPECT_EQ(bytes_of(dir / "w.dat~"), big);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
}

INSTANTIATE_TEST_SUITE_P(Systems, BackupFallback, testing::ValuesIn(kFallbacks),
                         [](const testing::TestParamInfo<Fallback>& info) { return std::string(info.param.name); });
#endif

// Durable before destructive: the copy is synced before it is named, its
// directory after, and only then is the word file emptied, under the lock
// from before the copy to after the emptying. Nothing opens it to truncate.
TEST(Backup, TheCopyAndItsNameReachTheDiskBeforeTheFileIsEmptied) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  seam = Seam{};
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  ASSERT_EQ(INOUTRES, 0);
  const std::vector<CallRecord>& log = seam.records;
  auto first = [&](auto is) { return std::find_if(log.begin(), log.end(), is) - log.begin(); };
  auto last = [&](auto is) { return log.rend() - std::find_if(log.rbegin(), log.rend(), is) - 1; };
  const auto word_open = first([](const CallRecord& r) { return r.call == Call::Open; });
  ASSERT_LT(word_open, static_cast<long>(log.size()));
  EXPECT_TRUE(std::all_of(log.begin(), log.begin() + word_open, [](const CallRecord& r) {
    return r.call == Call::WalkThrough || r.call == Call::CloseFolder;
  })) << "only the folders it is opened through come before the word file";
  const long long word_fd = log[word_open].result;
  EXPECT_EQ(log[word_open].arg & O_TRUNC, 0);
  const auto copy_open = first([&](const CallRecord& r) {
    return r.call == Call::Open && (r.arg & O_ACCMODE) == O_WRONLY && r.result != word_fd;
  });
  ASSERT_LT(copy_open, static_cast<long>(log.size()));
  const long long copy_fd = log[copy_open].result;
  const auto lock = first([](const CallRecord& r) { return r.call == Call::Flock && r.arg == LOCK_EX; });
  const auto last_copied = last(
      [](const CallRecord& r) { return (r.call == Call::CopyFileRange || r.call == Call::Write) && r.result > 0; });
  const auto copy_synced = first([&](const CallRecord& r) { return r.call == Call::Fsync && r.arg == copy_fd; });
  // Linked straight to its name where it has none, else renamed to it.
  const auto named =
      last([](const CallRecord& r) { return (r.call == Call::Renameat || r.call == Call::Linkat) && r.result == 0; });
  // O_TMPFILE holds the O_DIRECTORY bit too, but opens for writing.
  auto a_folder = [&](long long fd) {
    return std::any_of(log.begin(), log.end(), [&](const CallRecord& r) {
      return r.call == Call::Openat && (r.arg & O_DIRECTORY) && (r.arg & O_ACCMODE) == O_RDONLY && r.result == fd;
    });
  };
  const auto dir_synced =
      first([&](const CallRecord& r) { return r.call == Call::Fsync && &r > &log[copy_synced] && a_folder(r.arg); });
  const auto emptied = first([](const CallRecord& r) { return r.call == Call::Ftruncate && r.arg == 0; });
  const auto unlocked = first([](const CallRecord& r) { return r.call == Call::Flock && r.arg == LOCK_UN; });
  const std::vector<long> order{lock, copy_open, last_copied, copy_synced, named, dir_synced, emptied, unlocked};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) && order.back() < static_cast<long>(log.size()))
      << "lock " << lock << ", copy made " << copy_open << ", copied " << last_copied << ", synced " << copy_synced
      << ", named " << named << ", directory synced " << dir_synced << ", emptied " << emptied << ", unlocked "
      << unlocked << " of " << log.size() << " calls";
  EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());
  file.close();
  EXPECT_EQ(bytes_of(dir / "w.dat~"), kWords);
}

}  // namespace
