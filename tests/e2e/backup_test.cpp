// The backup before Make a new file empties a word file, as a user meets
// it: every end works while a large file is copied and leaves the file
// whole and nothing beside it; a second Make of the same file waits for the
// first and keeps its backup; a backup that cannot be made is a failure
// stop that leaves the file as it was. A word added meanwhile waits for
// the emptying too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "held_copy.h"
#include "platform.h"
#include "pty_session.h"

namespace {

using namespace e2e;

// A word file of `megabytes` MiB of real lines, written by the test.
std::string write_big_file(const std::filesystem::path& path, int megabytes) {
  std::string block;
  for (int i = 0; block.size() < (1u << 20) - 16; ++i) block += "word" + std::to_string(i % 1000) + "\r\n";
  block.resize((1u << 20) - 2, 'x');
  block += "\r\n";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return block;
}

long long size_of_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

// Large enough that the copy's first call, where it is held, is not its last.
constexpr int kMegabytes = 8;

// Starts Make a new file of `name`.dat and holds the program at the first
// call of its backup copy; empty (and a failure) if it never got there.
std::unique_ptr<HeldCopy> held_in_the_copy(PtySession& s, const std::string& name) {
  auto held = std::make_unique<HeldCopy>(s.pid(), s.dir() / (name + ".dat"));
  s.send("1" + name + "\r");
  if (held->wait_held()) return held;
  ADD_FAILURE() << "the copy was not held\n" << s.dump() << held->messages();
  return nullptr;
}

struct Way {
  const char* name;
  std::function<void(PtySession&)> end;
  bool as_break;  // exit status 255; else killed by `signal`
  int signal;
  bool typed = false;  // reaches the program through its terminal, a moment later
  friend void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }
};

const Way kWays[] = {
    {"CtrlC", [](PtySession& s) { s.send("\x03"); }, true, 0, true},
    {"Sigint", [](PtySession& s) { s.signal(SIGINT); }, true, 0},
    {"Sigterm", [](PtySession& s) { s.signal(SIGTERM); }, false, SIGTERM},
    {"Sighup", [](PtySession& s) { s.signal(SIGHUP); }, false, SIGHUP},
    {"HangUp", [](PtySession& s) { s.hang_up(); }, false, SIGHUP},
#if LEXVOCAB_LINUX
    // Nothing can clean up after it: the copy has no name until it is whole.
    // (Where the file system has no unnamed files, its temporary name stays.)
    {"Sigkill", [](PtySession& s) { s.signal(SIGKILL); }, false, SIGKILL},
#endif
};

class E2eBackupEnd : public testing::TestWithParam<Way> {};

// The end is asked for while the program is held in the copy, so it comes
// in the middle of it, at once when the program goes on.
TEST_P(E2eBackupEnd, DuringTheCopyLeavesTheFileWholeAndNothingBesideIt) {
  const Way& way = GetParam();
  PtySession s;
  const auto file = s.dir() / "big.dat";
  const std::string block = write_big_file(file, kMegabytes);
  put_bytes(s.dir() / "big.dat~", "older\r\n");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  const auto held = held_in_the_copy(s, "big");
  ASSERT_TRUE(held);
  way.end(s);
  if (way.typed) {
    ASSERT_TRUE(held->wait_signal_waiting()) << "the key never reached the program";
  }
  held->release();
  if (way.as_break) {
    EXPECT_TRUE(exits_with(s, 255));
  } else {
    EXPECT_TRUE(killed_by(s, way.signal));
  }
  EXPECT_EQ(size_of_file(file), kMegabytes * static_cast<long long>(block.size())) << "not emptied";
  // By size first: a difference of megabytes would not help anyone.
  ASSERT_EQ(size_of_file(s.dir() / "big.dat~"), 7) << "the older backup replaced";
  EXPECT_EQ(bytes_of(s.dir() / "big.dat~"), "older\r\n");
  EXPECT_EQ(files_in(s.dir()), (std::vector<std::string>{"big.dat", "big.dat~"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eBackupEnd, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// The first Make is held in its copy while a second one of the same
// file starts: the second waits on the lock (and every end still works
// there), then finds the file empty and leaves the first one's backup whole.
TEST(E2eBackupTwoMakes, TheSecondWaitsAndKeepsTheFirstOnesBackup) {
  PtySession first;
  const auto file = first.dir() / "a.dat";
  const std::string block = write_big_file(file, kMegabytes);
  const long long size = kMegabytes * static_cast<long long>(block.size());
  SessionOptions o;
  o.dir = first.dir();
  PtySession second(o);
  ASSERT_TRUE(shows(first, menu(), kMenuCursor));
  ASSERT_TRUE(shows(second, menu(), kMenuCursor));
  const auto held = held_in_the_copy(first, "a");
  ASSERT_TRUE(held);
  second.send("1a\r");
  ASSERT_TRUE(second.wait_blocked_in(SYS_flock)) << second.dump();
  held->release();
  const auto entry = screen_of({"Entry number 1:"});
  ASSERT_TRUE(shows(first, entry, {17, 1}));
  ASSERT_TRUE(shows(second, entry, {17, 1}));
  EXPECT_EQ(size_of_file(file), 0);
  EXPECT_EQ(size_of_file(first.dir() / "a.dat~"), size) << "the first one's backup, whole";
  EXPECT_EQ(files_in(first.dir()), (std::vector<std::string>{"a.dat", "a.dat~"}));
  for (PtySession* s : {&first, &second}) {
    s->send("\x03");
    EXPECT_TRUE(exits_with(*s, 255));
  }
}

TEST(E2eBackupTwoMakes, CtrlCEndsTheSecondWhileItWaits) {
  PtySession first;
  write_big_file(first.dir() / "a.dat", kMegabytes);
  SessionOptions o;
  o.dir = first.dir();
  PtySession second(o);
  ASSERT_TRUE(shows(first, menu(), kMenuCursor));
  ASSERT_TRUE(shows(second, menu(), kMenuCursor));
  const auto held = held_in_the_copy(first, "a");
  ASSERT_TRUE(held);
  second.send("1a\r");
  ASSERT_TRUE(second.wait_blocked_in(SYS_flock)) << second.dump();
  second.send("\x03");
  EXPECT_TRUE(exits_with(second, 255));
  held->release();
  ASSERT_TRUE(shows(first, screen_of({"Entry number 1:"}), {17, 1}));
  first.send("\x03");
  EXPECT_TRUE(exits_with(first, 255));
}

// Add has a.dat open and its word typed while a Make of a.dat is held in
// its copy: the word waits on the lock. The Add opens the file while it
// holds one line, for its count; the file is then made large in place
// (same file, so the Add keeps it). Gives the large file's block, and the
// hold.
std::pair<std::string, std::unique_ptr<HeldCopy>> adding_waits_for_the_copy(PtySession& making, PtySession& adding,
                                                                            const std::filesystem::path& file) {
  put_bytes(file, "old\r\n");
  EXPECT_TRUE(shows(making, menu(), kMenuCursor));
  EXPECT_TRUE(shows(adding, menu(), kMenuCursor));
  adding.send("2a\ry");
  EXPECT_TRUE(shows(
      adding, screen_of({"There is room for 199 more entries.", "Do you wish to enter another word?", "Enter a word:"}),
      {15, 3}));
  std::string block = write_big_file(file, kMegabytes);
  auto held = held_in_the_copy(making, "a");
  if (!held) return {};
  adding.send("emu\r");
  EXPECT_TRUE(adding.wait_blocked_in(SYS_flock)) << adding.dump();
  return {std::move(block), std::move(held)};
}

// A word added while a Make of the same file copies it waits until the file
// is emptied, then goes into the empty file, and the Make's words follow it
// rather than overwrite it. The backup holds the old file whole.
TEST(E2eBackupAndAdd, TheWordWaitsForTheEmptyingAndTheNewWordsFollowIt) {
  PtySession making;
  const auto file = making.dir() / "a.dat";
  SessionOptions o;
  o.dir = making.dir();
  PtySession adding(o);
  const auto held = adding_waits_for_the_copy(making, adding, file).second;
  if (HasFailure()) return;
  const std::string old = bytes_of(file);
  held->release();
  ASSERT_TRUE(shows(making, screen_of({"Entry number 1:"}), {17, 1}));
  ASSERT_TRUE(
      shows(adding, screen_of({"There is room for 199 more entries.", "Do you wish to enter another word?"}), {1, 3}));
  making.send("cat\rn");
  ASSERT_TRUE(shows(making, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(file), "emu\r\ncat\r\n");
  ASSERT_EQ(size_of_file(making.dir() / "a.dat~"), static_cast<long long>(old.size()));
  EXPECT_TRUE(bytes_of(making.dir() / "a.dat~") == old) << "the backup is not the old file";
  EXPECT_EQ(files_in(making.dir()), (std::vector<std::string>{"a.dat", "a.dat~"}));
  adding.send("n4");
  making.send("4");
  EXPECT_TRUE(exits_with(adding, 0));
  EXPECT_TRUE(exits_with(making, 0));
}

TEST(E2eBackupAndAdd, CtrlCEndsTheAddWhileItWaits) {
  PtySession making;
  const auto file = making.dir() / "a.dat";
  SessionOptions o;
  o.dir = making.dir();
  PtySession adding(o);
  const auto [block, held] = adding_waits_for_the_copy(making, adding, file);
  if (HasFailure()) return;
  adding.send("\x03");
  EXPECT_TRUE(exits_with(adding, 255));
  held->release();
  ASSERT_TRUE(shows(making, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(size_of_file(file), 0) << "the word went in after all";
  EXPECT_EQ(size_of_file(making.dir() / "a.dat~"), kMegabytes * static_cast<long long>(block.size()));
  making.send("\x03");
  EXPECT_TRUE(exits_with(making, 255));
}

// A backup that cannot be made: the failure stop of the create, with the
// file-name prompt still on the screen, the reason on standard error, and
// the words where they were.
struct Refused {
  const char* name;
  std::function<void(const std::filesystem::path& dir)> arrange;
  std::optional<rlim_t> file_size_limit;
  int status;
  const char* why;
  friend void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }
};

const Refused kRefused[] = {
    {"TheBackupNameIsADirectory",
     [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "words.dat~"); }, std::nullopt, 5,
     "Is a directory"},
    // Above what the reason line needs on standard error, below the file.
    {"AFileSizeLimitBelowTheFilesSize",
     [](const std::filesystem::path& d) { put_bytes(d / "words.dat~", "older\r\n"); }, 200, 101, "File too large"},
};

class E2eBackupRefused : public testing::TestWithParam<Refused> {};

TEST_P(E2eBackupRefused, IsTheFailureStopOfTheCreateAndTheFileIsAsItWas) {
  const Refused& r = GetParam();
  const TempDir own;
  SessionOptions o;
  o.stderr_to = own.path() / "stderr";
  o.file_size_limit = r.file_size_limit;
  PtySession s(o);
  std::string words;
  for (int i = 0; i < 30; ++i) words += "cat\r\ndog\r\n";
  put_bytes(s.dir() / "words.dat", words);
  r.arrange(s.dir());
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1words\r");
  ASSERT_TRUE(exits_with(s, r.status));
  const std::vector<std::string> rows = s.rows();
  EXPECT_EQ(rows[0], "Enter filename: words");
  EXPECT_TRUE(rows[1].starts_with("Runtime error " + std::string(r.status < 100 ? "00" : "") +
                                  std::to_string(r.status) + " at "))
      << rows[1];
  EXPECT_EQ(bytes_of(own.path() / "stderr"), std::string("lexvocab: cannot keep a backup of 'words.dat' as "
                                                         "'words.dat~': ") +
                                                 r.why + "; the file is as it was\n");
  EXPECT_EQ(bytes_of(s.dir() / "words.dat"), words);
  std::vector<std::string> names = files_in(s.dir());
  EXPECT_EQ(names, (std::vector<std::string>{"words.dat", "words.dat~"}));
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Conditions, E2eBackupRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
