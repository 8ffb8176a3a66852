// A FIFO as the word file that a word is added to: the program opens it for
// writing only, so its open waits for a reader, as Display's open waits for
// a writer, and the word reaches that reader. Every end still works while
// the open waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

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
  std::string all() {
    std::string bytes;
    char block[256];
    for (ssize_t n; (n = ::read(fd_, block, sizeof block)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("read the FIFO");
      bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fd_;
};

SessionOptions adding_cat(const std::filesystem::path& dir) {
  SessionOptions o;
  o.args = {"--add", "f", "cat"};
  o.dir = dir;
  return o;
}

class FifoWordFile : public testing::Test {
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

TEST_F(FifoWordFile, AddFormWaitsForAReaderAndTheReaderGetsTheWord) {
  PtySession s(adding_cat(dir_));
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open did not wait for a reader\n" << s.dump();
  Reader reader(dir_ / "f.dat");
  EXPECT_EQ(reader.all(), "cat\r\n");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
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

class FifoWordFileEnd : public FifoWordFile, public testing::WithParamInterface<Way> {};

TEST_P(FifoWordFileEnd, EndsTheAddFormWhileItsOpenWaits) {
  PtySession s(adding_cat(dir_));
  ASSERT_TRUE(s.wait_blocked_opening(O_WRONLY)) << "the open did not wait for a reader\n" << s.dump();
  GetParam().end(s);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << "still running after the end";
  EXPECT_TRUE(status->signaled && status->signal == GetParam().signal) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Ways, FifoWordFileEnd, testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen's Add counts the words first (a writer comes and goes), then
// its open for appending waits for a reader, who gets the typed word.
TEST_F(FifoWordFile, ScreensAddWaitsForAReaderAndTheReaderGetsTheWord) {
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
