// A Make killed at a chosen call of its backup, and the next Make of the
// same file: no copy is left under a temporary name for good, and the
// words are whole throughout.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kWords = "cat\r\ndog\r\n";
const std::string kOlder = "older\r\n";

Files files_in(const std::string& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = entry.is_regular_file() ? bytes_of(entry.path().string()) : "<other>";
  return files;
}

// Runs Make a new file on `path` in a child that SIGKILL ends right before
// the call of kind `call` numbered `number`, with the calls of kind
// `refused` failing with `errnum`; gives the child's process number, or 0
// when it was not killed there.
pid_t make_killed_at(const std::string& path, Call call, int number, Call refused, int errnum) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    seam = Seam{};
    seam.before_call = call;
    seam.before = [number](int n) {
      if (n == number) ::raise(SIGKILL);
    };
    if (refused != Call::kCount) seam.arm(refused, errnum, 0, true);
    seam.write_limit = 4;  // the copy takes several calls
    TextFile file(kFaultyCalls);
    file.bind(path);
    file.create();
    ::_exit(0);  // the call never came
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? pid : 0;
}

struct Kill {
  const char* name;
  bool older_backup;
  Call call;  // killed right before this call
  int number;
  Files left;                   // what the kill leaves, beside
  std::string stray;            // a temporary copy holding this, where not empty
  Call refused = Call::kCount;  // a call that fails meanwhile, with
  int errnum = 0;
  friend void PrintTo(const Kill& k, std::ostream* os) { *os << k.name; }
};

const Kill kKills[] = {
#if LEXVOCAB_LINUX
    // With no older backup the copy has no other name than its own.
    {"NoOlderBackupAtTheCopysClose", false, Call::Close, 0, {{"w.dat", kWords}, {"w.dat~", kWords}}, ""},
    {"NoOlderBackupAtTheFoldersSync", false, Call::Fsync, 1, {{"w.dat", kWords}, {"w.dat~", kWords}}, ""},
    // Else it is named for the rename over the older one.
    {"AtTheRenameOverTheOlderBackup", true, Call::Renameat, 0, {{"w.dat", kWords}, {"w.dat~", kOlder}}, kWords},
    {"AtTheCopysCloseBeforeTheRename", true, Call::Close, 0, {{"w.dat", kWords}, {"w.dat~", kOlder}}, kWords},
    // No /proc to name the unnamed copy through: it is made again under
    // its temporary name (the first copy takes three calls and one that
    // finds the end).
    {"NoProcToNameItMidCopy",
     true,
     Call::CopyFileRange,
     5,
     {{"w.dat", kWords}, {"w.dat~", kOlder}},
     "cat\r",
     Call::Linkat,
     ENOENT},
#else
    // Without unnamed files the copy grows under its temporary name.
    {"MidCopy", true, Call::Write, 1, {{"w.dat", kWords}, {"w.dat~", kOlder}}, "cat\r"},
    {"NoOlderBackupMidCopy", false, Call::Write, 1, {{"w.dat", kWords}}, "cat\r"},
#endif
};

class BackupKilled : public testing::TestWithParam<Kill> {};

TEST_P(BackupKilled, LeavesNoCopyThatOutlivesTheNextMake) {
  const Kill& k = GetParam();
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  if (k.older_backup) put_bytes(dir / "w.dat~", kOlder);
  const pid_t killed = make_killed_at(dir / "w.dat", k.call, k.number, k.refused, k.errnum);
  ASSERT_NE(killed, 0) << "not killed at that call";
  Files expected = k.left;
  if (!k.stray.empty()) expected["w.dat~." + std::to_string(killed) + "-0"] = k.stray;
  EXPECT_EQ(files_in(dir.path()), expected) << "after the kill";

  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(files_in(dir.path()), (Files{{"w.dat", ""}, {"w.dat~", kWords}})) << "after the next Make";
}

INSTANTIATE_TEST_SUITE_P(Calls, BackupKilled, testing::ValuesIn(kKills),
                         [](const testing::TestParamInfo<Kill>& info) { return std::string(info.param.name); });

// Only a temporary copy of this file's backup, of this user, whose run has
// ended, is removed; anything else that looks like one stays.
TEST(BackupKilled, TheNextMakeRemovesOnlyCopiesOfEndedRunsOfTheSameUser) {
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  const std::string ended = std::to_string(ended_process());
  const std::string running = std::to_string(::getpid());
  struct Name {
    std::string name;
    bool removed;
  };
  std::vector<Name> names = {
      {"w.dat~." + ended + "-0", true},    {"w.dat~." + ended + "-9", true},
      {"w.dat~." + running + "-0", false},  // a run still going
      {"w.dat~." + ended, false},          {"w.dat~." + ended + "-", false},
      {"w.dat~." + ended + "-1x", false},  {"w.dat~.x" + ended + "-0", false},
      {"v.dat~." + ended + "-0", false},  // another file's
      {"w.dat." + ended + "-0", false},
  };
  for (const Name& n : names) put_bytes(dir / n.name, "stray\r\n");
  if (::geteuid() == 0) {
    names.push_back({"w.dat~." + ended + "-1", false});  // another user's
    put_bytes(dir / names.back().name, "stray\r\n");
    ASSERT_EQ(::chown((dir / names.back().name).c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_directory(dir / ("w.dat~." + ended + "-2"));  // not a file
  seam = Seam{};
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "w.dat");
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  Files expected{{"w.dat", ""}, {"w.dat~", kWords}, {"w.dat~." + ended + "-2", "<other>"}};
  for (const Name& n : names)
    if (!n.removed) expected[n.name] = "stray\r\n";
  EXPECT_EQ(files_in(dir.path()), expected);
  // A removal the folder's sync does not follow may come back after a
  // power cut.
  const std::vector<CallRecord>& log = seam.records;
  const auto last_removal = std::find_if(log.rbegin(), log.rend(), [](const CallRecord& r) {
                              return r.call == Call::Unlinkat && r.result == 0;
                            }).base();
  ASSERT_NE(last_removal, log.begin()) << "nothing was removed";
  EXPECT_TRUE(std::any_of(last_removal, log.end(), [](const CallRecord& r) {
    return r.call == Call::Fsync && r.result == 0;
  })) << "the folder is not synced after the removals";
}

// Looking for them never stops a backup.
TEST(BackupKilled, AFolderThatCannotBeListedStillGetsItsBackup) {
#if LEXVOCAB_LINUX
  const Call listing[] = {Call::Getdents64};
#else
  const Call listing[] = {Call::Fdopendir, Call::Readdir};
#endif
  for (const Call call : listing) {
    TempDir dir;
    put_bytes(dir / "w.dat", kWords);
    const int free_fd = lowest_free_fd();
    seam = Seam{};
    seam.arm(call, EIO);
    INOUTRES = 0;
    TextFile file(kFaultyCalls);
    file.bind(dir / "w.dat");
    file.create();
    file.close();
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(seam.count(call), 1);
    EXPECT_EQ(lowest_free_fd(), free_fd) << "a descriptor is left open";
    EXPECT_EQ(files_in(dir.path()), (Files{{"w.dat", ""}, {"w.dat~", kWords}}));
  }
}

}  // namespace
