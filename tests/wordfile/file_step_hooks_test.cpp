// What a word-file step asks of the console goes through the table it was
// given (file_step.h): a call that a signal cuts into is attended to and
// made again; a step that may run on without end looks at what arrived
// between blocks; an attend that ends the program in the middle of the
// backup leaves every file as it was; and the one file that an end by a
// signal must remove is named exactly while it is on the disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "file_step.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

// What an attend throws, standing for the ProgramEnd of a Ctrl-Break or
// the end a signal asks for.
struct Ended {};

// The console's side, as the hooks see it.
struct Console {
  int attends = 0;
  int looks = 0;                                     // times attention_pending was asked
  int attention_at_look = -1;                        // the look that finds attention pending (from 1)
  bool attend_ends = false;                          // an attend ends the program
  std::vector<std::optional<std::string>> removals;  // each name given; nullopt for none
  std::vector<bool> existed;                         // whether a given name was on the disk then
};
Console console;

const FileStepHooks kRecording{
    [] {},
    [] {
      ++console.attends;
      if (console.attend_ends) throw Ended{};
    },
    [] { return ++console.looks == console.attention_at_look; },
    [](const char* path) {
      std::error_code unseen;
      console.removals.emplace_back(path == nullptr ? std::nullopt : std::optional<std::string>(path));
      console.existed.push_back(path != nullptr &&
                                std::filesystem::exists(std::filesystem::symlink_status(path, unseen)));
    },
};

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileStepHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    INOUTRES = 0;
    seam = Seam{};
    console = Console{};
  }
  TempDir dir_;
  const std::string path_ = dir_ / "w.dat";
};

struct Interrupted {
  const char* name;
  Call call;
  int skip;  // calls of that kind that go through first
  std::function<void(TextFile&)> step;
  friend void PrintTo(const Interrupted& i, std::ostream* os) { *os << i.name; }
};

const Interrupted kInterrupted[] = {
    {"Open", Call::Open, 0, [](TextFile& f) { f.open_read(); }},
    {"Read", Call::Read, 0,
     [](TextFile& f) {
       f.open_read();
       EXPECT_EQ(lines_of(f), std::vector<std::string>{"cat"});
     }},
    {"Lock", Call::Flock, 0,
     [](TextFile& f) {
       f.open_append();
       f.write_line("emu");
     }},
    {"Write", Call::Write, 0,
     [](TextFile& f) {
       f.open_append();
       f.write_line("emu");
     }},
#if LEXVOCAB_LINUX
    {"TheBackupsCopy", Call::CopyFileRange, 0, [](TextFile& f) { f.create(); }},
#else
    {"TheBackupsCopy", Call::Read, 0, [](TextFile& f) { f.create(); }},
#endif
};

class InterruptedStep : public FileStepHooksTest, public testing::WithParamInterface<Interrupted> {};

TEST_P(InterruptedStep, IsAttendedToOnceAndMadeAgain) {
  const Interrupted& i = GetParam();
  put_bytes(path_, "cat\r\n");
  seam.arm(i.call, EINTR, i.skip);
  TextFile file(kFaultyCalls, kRecording);
  file.bind(path_);
  i.step(file);
  if (file.state() != TextFile::State::Closed) file.close();
  EXPECT_GE(seam.count(i.call), i.skip + 2) << "the call was not made again";
  EXPECT_EQ(console.attends, 1);
  EXPECT_EQ(INOUTRES, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, InterruptedStep, testing::ValuesIn(kInterrupted),
                         [](const testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

struct Backup {
  const char* name;
  bool named_copy;            // the file system has no unnamed files: the copy grows under a name
  int attention_at_look;      // -1: nothing arrives
  std::optional<Call> eintr;  // a call of the copy that a signal cuts into
  bool ends;                  // the attend ends the program
  friend void PrintTo(const Backup& b, std::ostream* os) { *os << b.name; }
};

#if LEXVOCAB_LINUX
constexpr Call kCopyCall = Call::CopyFileRange;
#else
constexpr Call kCopyCall = Call::Read;
#endif

const Backup kBackups[] = {
    {"Kept", false, -1, std::nullopt, false},
    {"KeptUnderATemporaryName", true, -1, std::nullopt, false},
    {"EndedBetweenBlocks", false, 1, std::nullopt, true},
    {"EndedBetweenBlocksUnderATemporaryName", true, 1, std::nullopt, true},
    {"EndedInAnInterruptedCall", false, -1, kCopyCall, true},
};

class BackupStep : public FileStepHooksTest, public testing::WithParamInterface<Backup> {};

TEST_P(BackupStep, LeavesNoCopyAndNamesItForASignalEndOnlyWhileItIsOnTheDisk) {
  const Backup& b = GetParam();
  const std::string words = std::string(6000, 'y') + "\r\n";
  const std::string older = "older\r\n";
  put_bytes(path_, words);
  put_bytes(dir_ / "w.dat~", older);
  seam.write_limit = 2000;  // the copy takes several calls
  // Opens of files: the word file's, the copy's own descriptor of it, the
  // copy's. Without Linux's unnamed files, every copy has a name.
  if (LEXVOCAB_LINUX && b.named_copy) seam.arm(Call::Open, EOPNOTSUPP, 2);
  if (b.eintr) seam.arm(*b.eintr, EINTR, 1);
  console.attention_at_look = b.attention_at_look;
  console.attend_ends = b.ends;
  TextFile file(kFaultyCalls, kRecording);
  file.bind(path_);
  if (b.ends) {
    EXPECT_THROW(file.create(), Ended);
    EXPECT_EQ(bytes_of(path_), words) << "nothing emptied";
    EXPECT_EQ(bytes_of(dir_ / "w.dat~"), older);
  } else {
    file.create();
    file.close();
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(bytes_of(path_), "");
    EXPECT_EQ(bytes_of(dir_ / "w.dat~"), words);
  }
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
  // Each name is given while its file is there, and taken back by the end.
  for (std::size_t k = 0; k < console.removals.size(); ++k) {
    EXPECT_EQ(console.removals[k].has_value(), k % 2 == 0) << "removal " << k;
    if (console.removals[k]) {
      EXPECT_TRUE(console.existed[k]) << *console.removals[k] << " was not on the disk";
    }
  }
  EXPECT_EQ(console.removals.size() % 2, 0u) << "a name is left for a signal end to remove";
  if (b.named_copy) {
    EXPECT_FALSE(console.removals.empty()) << "the copy with a name was never named for an end";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, BackupStep, testing::ValuesIn(kBackups),
                         [](const testing::TestParamInfo<Backup>& info) { return std::string(info.param.name); });

// A device that never runs dry, which a read never blocks on: without a
// look between blocks, a line of it would be read for ever. Here it runs
// dry after many blocks, so a step that never looks ends and fails.
int endless_blocks = 0;
ssize_t read_endless(int, void* buf, size_t count) {
  if (++endless_blocks > 10000) return 0;
  std::memset(buf, 'z', count);
  return static_cast<ssize_t>(count);
}

TEST_F(FileStepHooksTest, AnEndlessDeviceIsLookedAtBetweenBlocks) {
  FileCalls calls = posix_file_calls();
  calls.read = read_endless;
  endless_blocks = 0;
  console.attention_at_look = 3;
  console.attend_ends = true;
  TextFile file(calls, kRecording);
  file.bind(kNullDevice);  // its reads are read_endless's
  file.open_read();
  char line[40];
  EXPECT_THROW(file.read_line(line), Ended);
  EXPECT_EQ(console.looks, 3);
  EXPECT_EQ(endless_blocks, 3);
  file.close();
}

}  // namespace
