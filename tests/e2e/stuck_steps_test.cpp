// Every way to end the program works while a word-file step blocks (a FIFO
// that nobody opens, reads or drains) or runs on without end (a device that
// never runs out), and while a write to a terminal that has stopped reading
// waits: the end is the one that key or signal gives anywhere else, and the
// terminal is put back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linux_proc.h"
#include "pty_session.h"

namespace {

using namespace e2e;

// How a step is made to stick, and how to tell that it has.
enum class Stuck {
  InOpen,  // a FIFO with no other end: open waits
  // Add's FIFO, whose writer came and went, so the count is done: the open
  // for appending waits for a reader.
  InAppendOpen,
  InRead,       // a FIFO whose other end the test holds and never writes
  InWrite,      // a FIFO the test holds full and never reads
  EndlessRead,  // a link to a device that always has more
};

struct StuckStep {
  const char* name;
  const char* keys;  // from the menu: the choice, the name, and any more
  Stuck stuck;
  const char* device = nullptr;  // EndlessRead: what a.dat links to
  // Where a Ctrl-Break's ^C lands: the row and its whole text.
  int break_row = 1;
  const char* break_text = "^C";
};

const StuckStep kSteps[] = {
    {"CreateOpensAFifo", "1a\r", Stuck::InOpen, nullptr, 2},
    {"AddOpensAFifo", "2a\r", Stuck::InOpen},
    {"AddOpensAFifoToAppend", "2a\r", Stuck::InAppendOpen},
    {"DisplayOpensAFifo", "3a\r", Stuck::InOpen, nullptr, 2},
    {"DisplayReadsAFifo", "3a\r", Stuck::InRead},
    {"CreateWritesAFullFifo", "1a\rcat\rn", Stuck::InWrite, nullptr, 3, "Do you want to enter any more? ^C"},
    {"AddCountsDevZero", "2a\r", Stuck::EndlessRead, "/dev/zero"},
    {"AddCountsDevFull", "2a\r", Stuck::EndlessRead, "/dev/full"},
    {"DisplayShowsDevZero", "3a\r", Stuck::EndlessRead, "/dev/zero"},
};

struct Way {
  const char* name;
  std::function<void(PtySession&)> end;
  bool as_break;               // Ctrl-Break: exit status 255 and ^C on the screen
  int signal;                  // else the signal that ends the program
  bool writes_at_end;          // a hang-up (or SIGHUP, its stand-in) writes nothing
  bool terminal_stays = true;  // after a hang-up its modes cannot be read
  friend void PrintTo(const Way* w, std::ostream* os) { *os << w->name; }
};

const Way kWays[] = {
    {"CtrlC", [](PtySession& s) { s.send("\x03"); }, true, 0, true},
    {"Sigint", [](PtySession& s) { s.signal(SIGINT); }, true, 0, true},
    {"Sigterm", [](PtySession& s) { s.signal(SIGTERM); }, false, SIGTERM, true},
    {"Sigquit", [](PtySession& s) { s.signal(SIGQUIT); }, false, SIGQUIT, true},
    {"Sighup", [](PtySession& s) { s.signal(SIGHUP); }, false, SIGHUP, false},
    {"HangUp", [](PtySession& s) { s.hang_up(); }, false, SIGHUP, false, false},
};

struct Case {
  const StuckStep* step;
  const Way* way;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.step->name << " ended by " << c.way->name; }
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const StuckStep& step : kSteps)
    for (const Way& way : kWays) cases.push_back({&step, &way});
  return cases;
}

// The test's own end of a FIFO, held for the whole test.
class FifoEnd {
 public:
  explicit FifoEnd(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("open the FIFO");
  }
  ~FifoEnd() { ::close(fd_); }
  FifoEnd(const FifoEnd&) = delete;
  FifoEnd& operator=(const FifoEnd&) = delete;
  // What the other end would write; it all fits in the FIFO at once.
  void put(std::string_view bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to the FIFO");
  }
  void fill() {
    const std::string block(4096, 'x');
    std::size_t room = block.size();
    for (;;) {
      const ssize_t n = ::write(fd_, block.data(), room);
      if (n > 0) continue;
      if (room == 1) return;  // not one byte more fits
      room = 1;
    }
  }

 private:
  int fd_;
};

// Add counts the words of its FIFO: a writer that comes while the count's
// open waits, and goes without a word, ends it.
testing::AssertionResult count_ended(PtySession& s, const std::filesystem::path& fifo) {
  if (!s.wait_blocked_opening(O_RDONLY)) return testing::AssertionFailure() << "the count never waited\n" << s.dump();
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return testing::AssertionFailure() << "no reader to write to: " << std::strerror(errno);
  ::close(writer);
  return testing::AssertionSuccess();
}

// Waits until the step has stuck as it is meant to.
testing::AssertionResult stuck(PtySession& s, Stuck how) {
  bool ok = false;
  switch (how) {
    case Stuck::InOpen:
      ok = s.wait_blocked_in(SYS_openat);
      break;
    case Stuck::InAppendOpen:
      ok = s.wait_blocked_opening(O_WRONLY);
      break;
    case Stuck::InRead:
      ok = s.wait_blocked_in(SYS_read);
      break;
    case Stuck::InWrite:
      ok = s.wait_blocked_in(SYS_write);
      break;
    case Stuck::EndlessRead: {
      ok = s.wait_until([&](const VtermScreen&) { return s.bytes_read() > (1 << 20); });
      break;
    }
  }
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the step did not stick as planned\n" << s.dump();
}

testing::AssertionResult ended_as(PtySession& s, const Way& way) {
  return way.as_break ? exits_with(s, 255) : killed_by(s, way.signal);
}

class E2eStuckStep : public testing::TestWithParam<Case> {};

TEST_P(E2eStuckStep, EndsAsEverywhereElseAndPutsTheTerminalBack) {
  const StuckStep& step = *GetParam().step;
  const Way& way = *GetParam().way;
  PtySession s;
  const auto file = s.dir() / "a.dat";
  std::optional<FifoEnd> other_end;
  if (step.stuck == Stuck::EndlessRead) {
    std::filesystem::create_symlink(step.device, file);
  } else {
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    if (step.stuck != Stuck::InOpen && step.stuck != Stuck::InAppendOpen) other_end.emplace(file);
    if (step.stuck == Stuck::InWrite) other_end->fill();
  }
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send(step.keys);
  if (step.stuck == Stuck::InAppendOpen) {
    ASSERT_TRUE(count_ended(s, file));
  }
  ASSERT_TRUE(stuck(s, step.stuck));
  // A stuck step writes nothing more, so what it wrote before comes to be
  // all on the screen.
  const std::optional<std::size_t> written = s.bytes_written_up_to_a_mark();
  ASSERT_TRUE(written) << "the output before the stuck step never arrived";

  way.end(s);
  ASSERT_TRUE(ended_as(s, way));
  if (way.terminal_stays) {
    EXPECT_TRUE(modes_restored(s));
  }
  if (way.writes_at_end) {
    EXPECT_TRUE(s.autowrap()) << "autowrap is not back on";
  } else {
    EXPECT_EQ(s.bytes_written(), *written) << "bytes were written after the hang-up";
  }
  if (way.as_break) {
    EXPECT_EQ(s.row(step.break_row), step.break_text) << s.dump();
    EXPECT_EQ(s.cursor(), (ScreenPos{1, step.break_row + 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eStuckStep, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.step->name) + "_" + info.param.way->name;
                         });

// What does not end the program leaves a waiting step waiting: a key is
// taken as typed ahead, and a resize is seen (here through the notice of a
// terminal one row short, and back); once the FIFO's other end comes, the
// program goes on as it would have without the wait.
struct Interruption {
  const char* name;
  bool key;     // an x, typed while the step waits
  bool resize;  // to 80x24 and back
};

const Interruption kInterruptions[] = {
    {"AKey", true, false},
    {"AResize", false, true},
    {"AKeyAndAResize", true, true},
};

struct WaitingStep {
  const char* name;
  Stuck stuck;                      // InOpen or InRead, both of Display's a.dat
  std::vector<std::string> screen;  // what the terminal shows during the wait
  ScreenPos cursor;
};

const WaitingStep kWaitingSteps[] = {
    {"DisplayOpensAFifo", Stuck::InOpen, screen_of({"Enter filename: a"}), {1, 2}},
    {"DisplayReadsAFifo",
     Stuck::InRead,
     [] {
       std::vector<std::string> rows = screen_of({});
       rows[24] = "         Press <RETURN> to continue";
       return rows;
     }(),
     {1, 1}},
};

struct WaitCase {
  const WaitingStep* step;
  const Interruption* interruption;
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.step->name << " with " << c.interruption->name; }
};

std::vector<WaitCase> all_wait_cases() {
  std::vector<WaitCase> cases;
  for (const WaitingStep& step : kWaitingSteps)
    for (const Interruption& interruption : kInterruptions) cases.push_back({&step, &interruption});
  return cases;
}

class E2eInterruptedWait : public testing::TestWithParam<WaitCase> {};

TEST_P(E2eInterruptedWait, GoesOnWaitingAndThenAsItWouldHave) {
  const WaitingStep& step = *GetParam().step;
  const Interruption& interruption = *GetParam().interruption;
  PtySession s;
  const auto file = s.dir() / "a.dat";
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  std::unique_ptr<FifoEnd> other_end;
  if (step.stuck == Stuck::InRead) other_end = std::make_unique<FifoEnd>(file);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("3a\r");
  ASSERT_TRUE(stuck(s, step.stuck));
  ASSERT_TRUE(shows(s, step.screen, step.cursor));

  if (interruption.key) {
    // The key is read in the wait, and the step waits again.
    const long long read_before = s.bytes_read();
    s.send("x");
    ASSERT_TRUE(s.wait_until([&](const VtermScreen&) { return s.bytes_read() > read_before; }))
        << "the key was never read";
    ASSERT_TRUE(stuck(s, step.stuck)) << "a key gave up the wait";
  }
  if (interruption.resize) {
    s.resize(80, 24);
    ASSERT_TRUE(s.wait_for_row(1, "lexvocab needs 80x25: make the window one row taller.")) << s.dump();
    // Each event only once the step waits again, so that each one cuts
    // into the wait itself.
    ASSERT_TRUE(stuck(s, step.stuck)) << "a resize gave up the wait";
    s.resize(80, 25);
    ASSERT_TRUE(shows(s, step.screen, step.cursor));
    ASSERT_TRUE(stuck(s, step.stuck)) << "a resize gave up the wait";
  }

  if (!other_end) other_end = std::make_unique<FifoEnd>(file);
  other_end->put("cat\r\ndog\r\n");
  other_end.reset();  // the end of the file
  // The x typed ahead is the start of the line the display ends with.
  const std::string typed = interruption.key ? "x" : "";
  std::vector<std::string> listed = screen_of({"cat", "", "dog", "", typed});
  listed[24] = "         Press <RETURN> to continue";
  ASSERT_TRUE(shows(s, listed, {1 + static_cast<int>(typed.size()), 5}));
  s.send("\r");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eInterruptedWait, testing::ValuesIn(all_wait_cases()),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.step->name) + "_" + info.param.interruption->name;
                         });

// A display that fills the terminal faster than it reads: a page of long
// words for every key typed ahead.
void display_until_the_terminal_is_full(PtySession& s) {
  std::string words;
  for (int i = 0; i < 600; ++i) words += std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  put_bytes(s.dir() / "long.dat", words);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.pause_reading();
  s.send("3long\r" + std::string(50, ' '));
  ASSERT_TRUE(s.wait_blocked_in(SYS_write, true)) << "the program's output never filled the terminal";
}

class E2eFrozenTerminal : public testing::TestWithParam<const Way*> {};

TEST_P(E2eFrozenTerminal, EndsWhileItsWriteWaitsAndPutsTheTerminalBack) {
  const Way& way = *GetParam();
  PtySession s;
  ASSERT_NO_FATAL_FAILURE(display_until_the_terminal_is_full(s));
  way.end(s);
  // The end does not wait for the terminal to read again.
  ASSERT_TRUE(ended_as(s, way));
  if (way.terminal_stays) {
    EXPECT_TRUE(modes_restored(s));
  }
  s.resume_reading();
  if (way.writes_at_end) {
    EXPECT_TRUE(s.wait_until([](const VtermScreen& t) { return t.autowrap(); })) << "autowrap is not back on";
  }
  if (way.as_break) {
    const auto rows = s.rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.ends_with("^C"); }))
        << s.dump();
  }
}

// Another writer to the same terminal, such as a background job, with far
// more than the terminal holds: once it waits, it keeps the terminal's write
// lock, so every write of the program waits behind it until the terminal
// reads again. Its bytes are NULs, which a terminal ignores.
class OtherWriter {
 public:
  explicit OtherWriter(PtySession& s) : session_(s) {
    const std::string terminal = proc_path(std::to_string(s.pid()) + "/fd/1");
    fd_ = ::open(terminal.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open the program's terminal");
    thread_ = std::thread([this] {
      tid_ = gettid();
      const std::string nuls(std::size_t{1} << 18, '\0');
      for (std::string_view rest = nuls; !rest.empty();) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      // Done: the terminal is the program's alone again, and can see its end.
      ::close(fd_);
    });
  }
  // The terminal reads again, so the writer finishes.
  ~OtherWriter() {
    session_.resume_reading();
    thread_.join();
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  bool waits() const {
    const auto give_up = std::chrono::steady_clock::now() + PtySession::kTimeout;
    for (;;) {
      std::ifstream file(proc_path("self/task/" + std::to_string(tid_.load()) + "/syscall"));
      long number = -1;
      file >> number;  // "running" reads as no number
      if (file && number == SYS_write) return true;
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  PtySession& session_;
  int fd_ = -1;
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

INSTANTIATE_TEST_SUITE_P(Ways, E2eFrozenTerminal,
                         testing::Values(&kWays[0], &kWays[1], &kWays[2], &kWays[3], &kWays[4], &kWays[5]),
                         [](const testing::TestParamInfo<const Way*>& info) { return std::string(info.param->name); });

// A key that cuts into a screen write waiting on a frozen terminal is taken,
// and the write still goes out whole: once the terminal reads again it shows
// exactly the program's screen. (A resize would redraw everything anyway
// and hide a loss; a key redraws nothing.)
TEST(E2eFrozenTerminalWrite, AKeyCuttingIntoItLosesNoneOfTheScreen) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.pause_reading();
  OtherWriter other(s);
  ASSERT_TRUE(other.waits()) << "the other writer never filled the terminal";
  s.send("1");
  ASSERT_TRUE(s.wait_blocked_in(SYS_write, true)) << "the prompt's screen did not wait";
  const long long read_before = s.bytes_read();
  s.send("a");
  ASSERT_TRUE(s.wait_until([&](const VtermScreen&) { return s.bytes_read() > read_before; }))
      << "the key was never read";
  ASSERT_TRUE(s.wait_blocked_in(SYS_write, true)) << "the write did not go on waiting";
  s.resume_reading();
  // The a typed during the wait is echoed behind the prompt.
  EXPECT_TRUE(shows(s, screen_of({"Enter filename: a"}), {18, 1}));
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

}  // namespace
