// A FIFO as the word file that a word is added to: the program opens it for
// writing only, so its open waits for a reader, as Display's open waits for
// a writer, and the word reaches that reader. Every end still works while
// the open waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "pty_session.h"

namespace {

using namespace e2e;

// The test's reader of the FIFO, opened once the program waits for one.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& fifo) : fd_(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error(std::string("open the FIFO to read: ") + std::strerror(errno));
  }
  ~Reader() { ::close(fd_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Everything up to the writer's close.
  std::string all() { return take(std::string::npos); }
  // The next `count` bytes, or fewer at the writer's close.
  std::string take(std::size_t count) {
    std::string bytes;
    char block[4096];
    while (bytes.size() < count) {
      const ssize_t n = ::read(fd_, block, std::min(sizeof block, count - bytes.size()));
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("read the FIFO");
      bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // The bytes the FIFO holds now, and the most it holds.
  int waiting() const {
    int count = -1;
    return ::ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
  }
  int capacity() const { return ::fcntl(fd_, F_GETPIPE_SZ); }

 private:
  int fd_;
};

SessionOptions adding_cat(const std::filesystem::path& dir) {
  SessionOptions o;
  o.args = {"--add", "f", "cat"};
  o.dir = dir;
  return o;
}

class E2eFifoWordFile : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/lexvocab-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(::mkfifo((dir_ / "f.dat").c_str(), 0644), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(E2eFifoWordFile, AddFormWaitsForAReaderAndTheReaderGetsTheWord) {
  PtySession s(adding_cat(dir_));
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open did not wait for a reader\n" << s.dump();
  Reader reader(dir_ / "f.dat");
  EXPECT_EQ(reader.all(), "cat\r\n");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

// Where two streams first part, for a failure message; empty when they agree.
std::string where_they_part(std::string_view got, std::string_view want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "they part at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (wanted " +
         std::to_string(want.size()) + "): got \"" + std::string(got.substr(at, 24)) + "\", wanted \"" +
         std::string(want.substr(at, 24)) + "\"";
}

// A block larger than the FIFO holds goes out in parts as its reader makes
// room. A stop and a continue while the program waits inside a write that
// has put part of the block in end that write short; the rest must follow
// from where it was cut. The reader is slow: it takes a FIFO's worth only
// once the program is known to wait with the FIFO full, so each round of
// stop and continue comes at that same moment.
TEST_F(E2eFifoWordFile, ABlockCutShortByAStopGoesOnFromWhereItWasCut) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 100'000; ++i) {
    const std::string word = 'w' + std::to_string(100'000 + i);
    input += word + "\n";
    expected += word + "\r\n";
  }
  put_bytes(dir_ / "words.txt", input);
  SessionOptions o;
  o.args = {"--add", "f"};
  o.dir = dir_;
  o.stdin_from = dir_ / "words.txt";
  o.job_control = true;
  PtySession s(o);
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open did not wait for a reader\n" << s.dump();
  Reader reader(dir_ / "f.dat");
  const int capacity = reader.capacity();
  ASSERT_GT(capacity, 0);
  ASSERT_GT(expected.size(), 5u * static_cast<std::size_t>(capacity)) << "one block, larger than five FIFOs' worth";
  std::string got;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Full, so the write going on has put part of the block in (only it
    // fills the FIFO, which the reader left empty), and asleep in it.
    const auto deadline = std::chrono::steady_clock::now() + PtySession::kTimeout;
    bool full = false;
    while (!full && std::chrono::steady_clock::now() < deadline) {
      full = reader.waiting() == capacity && s.wait_blocked_in(SYS_write);
      if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(full) << "holds " << reader.waiting() << " of " << capacity << "\n" << s.dump();
    s.signal(SIGSTOP);
    ASSERT_TRUE(s.wait_stopped()) << "not stopped";
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_continued()) << "not continued";
    got += reader.take(static_cast<std::size_t>(capacity));
  }
  got += reader.all();
  EXPECT_EQ(where_they_part(got, expected), "");
  EXPECT_TRUE(exits_with(s, 0));
}

struct Way {
  const char* name;
  std::function<void(PtySession&)> end;
  int signal;  // the form keeps every signal at its default
  friend void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }
};

const Way kWays[] = {
    {"Sigterm", [](PtySession& s) { s.signal(SIGTERM); }, SIGTERM},
    {"CtrlC", [](PtySession& s) { s.send("\x03"); }, SIGINT},
    {"HangUp", [](PtySession& s) { s.hang_up(); }, SIGHUP},
};

class E2eFifoWordFileEnd : public E2eFifoWordFile, public testing::WithParamInterface<Way> {};

TEST_P(E2eFifoWordFileEnd, EndsTheAddFormWhileItsOpenWaits) {
  PtySession s(adding_cat(dir_));
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open did not wait for a reader\n" << s.dump();
  GetParam().end(s);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << "still running after the end";
  EXPECT_TRUE(status->signaled && status->signal == GetParam().signal) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eFifoWordFileEnd, testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen's Add counts the words first (a writer comes and goes), then
// its open for appending waits for a reader, who gets the typed word.
TEST_F(E2eFifoWordFile, ScreensAddWaitsForAReaderAndTheReaderGetsTheWord) {
  SessionOptions o;
  o.dir = dir_;
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("2f\r");
  ASSERT_TRUE(s.wait_blocked_opening(O_RDONLY)) << "the count never waited\n" << s.dump();
  {
    const int writer = ::open((dir_ / "f.dat").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int errnum = errno;
    if (writer >= 0) ::close(writer);  // no words
    ASSERT_GE(writer, 0) << std::strerror(errnum);
  }
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open for appending did not wait for a reader\n" << s.dump();
  Reader reader(dir_ / "f.dat");
  ASSERT_TRUE(s.wait_for_row(2, "Do you wish to enter another word?")) << s.dump();
  s.send("y");
  ASSERT_TRUE(s.wait_for_row(3, "Enter a word:")) << s.dump();
  s.send("cat\r");
  EXPECT_EQ(reader.all(), "cat\r\n");
  // The next round counts again, and waits for a writer.
  ASSERT_TRUE(s.wait_blocked_opening(O_RDONLY)) << s.dump();
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

}  // namespace
