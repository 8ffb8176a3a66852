// A regular file open for writing takes the lock (flock) before its first
// block goes out and keeps it until the close: a Make of the same file
// then copies it to the backup before another program's word or empties it
// before it, never in between. One lock an open, however many lines; none
// for an open that writes nothing, a device or a FIFO; and a file system
// that has no locks still gets the word.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

class WriteLock : public WordFileTest {
 protected:
  // The operations of the flock calls made, in order.
  static std::vector<long long> locks_taken() {
    std::vector<long long> operations;
    for (const CallRecord& r : seam.of(Call::Flock)) operations.push_back(r.arg);
    return operations;
  }
  // True when another open of the file could take the lock now.
  bool free_for_another() const {
    const FileCalls& real = posix_file_calls();
    const int fd = real.open(path_.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool free = real.flock(fd, LOCK_EX | LOCK_NB) == 0;
    real.close(fd);
    return free;
  }
  // Another program's Add: its own open for appending, one write.
  bool added_by_another(const std::string& bytes) const {
    const FileCalls& real = posix_file_calls();
    const int fd = real.open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    const bool written = fd >= 0 && real.write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) real.close(fd);
    return written;
  }
};

struct Opening {
  const char* name;
  const char* before;  // nullptr: no file
  void (*open)(TextFile& file);
  const char* kept;  // what the file holds before the new lines
  friend void PrintTo(const Opening& o, std::ostream* os) { *os << o.name; }
};

const Opening kOpenings[] = {
    {"Append", "cat\r\n", [](TextFile& f) { f.open_append(); }, "cat\r\n"},
    {"MakeOfANewFile", nullptr, [](TextFile& f) { f.create(); }, ""},
    // The backup's lock is let go once the file is emptied, so no Add waits
    // while the new words are typed; the words take it again.
    {"MakeOverOldWords", "cat\r\n", [](TextFile& f) { f.create(); }, ""},
};

class LockedOpen : public WriteLock, public testing::WithParamInterface<Opening> {};

// Twelve lines of 22 bytes: two blocks while they are written, the rest
// at the close, as --add writes many words through one open.
TEST_P(LockedOpen, TakesOneLockBeforeItsFirstBlockAndHoldsItToTheClose) {
  const Opening& o = GetParam();
  if (o.before != nullptr) put_bytes(path_, o.before);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  o.open(file);
  ASSERT_EQ(INOUTRES, 0);
  EXPECT_TRUE(free_for_another()) << "locked before anything was written";
  seam = Seam{};  // the calls of the lines and the close only
  std::string lines;
  for (int i = 0; i < 12; ++i) {
    const std::string word(20, static_cast<char>('a' + i));
    file.write_line(word);
    lines += word + "\r\n";
    if (i == 6) {
      EXPECT_FALSE(free_for_another()) << "not locked while its lines go out";
    }
  }
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_TRUE(free_for_another()) << "still locked after the close";
  EXPECT_EQ(locks_taken(), std::vector<long long>{LOCK_EX});
  const auto& log = seam.records;
  const auto is = [](Call call) { return [call](const CallRecord& r) { return r.call == call; }; };
  const auto last_lock = log.rend() - std::find_if(log.rbegin(), log.rend(), is(Call::Flock)) - 1;
  const auto first_write = std::find_if(log.begin(), log.end(), is(Call::Write)) - log.begin();
  EXPECT_LT(last_lock, first_write) << "a block went out before the lock";
  EXPECT_EQ(seam.count(Call::Write), 3);
  EXPECT_EQ(bytes_of(path_), o.kept + lines);
}

INSTANTIATE_TEST_SUITE_P(Opens, LockedOpen, testing::ValuesIn(kOpenings),
                         [](const testing::TestParamInfo<Opening>& info) { return std::string(info.param.name); });

// Add answered N; Display reads: nothing goes out, so nothing waits.
TEST_F(WriteLock, AnOpenThatWritesNothingTakesNoLock) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  file.close();
  file.open_read();
  EXPECT_EQ(lines_of(file).size(), 1u);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(seam.count(Call::Flock), 0);
}

struct NoLocks {
  const char* name;
  int errnum;
  friend void PrintTo(const NoLocks& n, std::ostream* os) { *os << n.name; }
};

// A device takes no lock (a FIFO neither: write_lock_posix_test.cpp).
TEST_F(WriteLock, ADeviceTakesNoLock) {
  TextFile file(kFaultyCalls);
  write_a_word_appended_then_made(file, kNullDevice);
  EXPECT_EQ(seam.count(Call::Flock), 0);
}

// What a file system without flock answers (NFS without its lock service,
// some FUSE and network file systems).
const NoLocks kNoLocks[] = {{"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}};

class RefusedLock : public WriteLock, public testing::WithParamInterface<NoLocks> {};

TEST_P(RefusedLock, StillWritesTheWord) {
  put_bytes(path_, "cat\r\n");
  seam.arm(Call::Flock, GetParam().errnum, 0, true);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\n");
  EXPECT_EQ(seam.count(Call::Flock), 1) << "asked once, and not again for a refusal";
  // A Make keeps the old words in the backup all the same.
  file.create();
  file.write_line("dog");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "dog\r\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat~"), "cat\r\nemu\r\n");
}

INSTANTIATE_TEST_SUITE_P(Errnos, RefusedLock, testing::ValuesIn(kNoLocks),
                         [](const testing::TestParamInfo<NoLocks>& info) { return std::string(info.param.name); });

// A signal or a key cuts into the wait: looked at, then waited for again.
TEST_F(WriteLock, AnInterruptedWaitIsWaitedForAgain) {
  put_bytes(path_, "cat\r\n");
  seam.arm(Call::Flock, EINTR);
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  ASSERT_EQ(locks_taken(), (std::vector<long long>{LOCK_EX, LOCK_EX}));
  EXPECT_EQ(seam.of(Call::Flock).back().result, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\nemu\r\n");
}

// Another program adds a word after the Make emptied the file and before
// the Make's words go out: they follow it rather than overwrite it.
TEST_F(WriteLock, AMakesWordsFollowAWordAddedAfterTheEmptying) {
  put_bytes(path_, "old\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  ASSERT_EQ(bytes_of(path_), "");
  ASSERT_TRUE(added_by_another("emu\r\n"));
  file.write_line("cat");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "emu\r\ncat\r\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat~"), "old\r\n");
}

}  // namespace
