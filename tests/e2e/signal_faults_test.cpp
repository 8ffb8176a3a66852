// Signals that a word-file fault raises must not kill the program with the
// terminal raw: past the file-size limit the write fails (101), and into a
// FIFO whose reader has gone it fails too (162), as the error table says.
// A signal ignored at start-up stays ignored.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "pty_session.h"

namespace {

using namespace e2e;

std::string words_of(int count, int length) {
  std::string keys;
  for (int i = 0; i < count; ++i)
    keys +=
        std::string(static_cast<std::size_t>(length), static_cast<char>('a' + i)) + "\r" + (i + 1 == count ? "n" : "y");
  return keys;
}

std::string lines_of(int count, int length) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(static_cast<std::size_t>(length), static_cast<char>('a' + i)) + "\r\n";
  return text;
}

struct SizeLimit {
  const char* name;
  rlim_t limit;
  int words;
  int length;
  int status;        // 0: the menu comes back; else the failure's number
  std::size_t kept;  // bytes of the file that stay in it: whole lines only
  friend void PrintTo(const SizeLimit& c, std::ostream* os) { *os << c.name; }
};

const SizeLimit kLimits[] = {
    // Nothing may be written at all: the close's block fails.
    {"NoRoomAtAll", 0, 1, 3, 101, 0},
    // The file ends exactly at the limit.
    {"ExactlyAtTheLimit", 5, 1, 3, 0, 5},
    // Two blocks fit, the close's 8 bytes do not: the 14 bytes of the last
    // word that reached the file are cut off again.
    {"PastTheLimitAtTheClose", 256, 12, 20, 101, 242},
    // The second block is taken only in part: a disk write taken in part,
    // cut back to the end of its last whole line.
    {"ABlockTakenInPart", 200, 12, 20, 101, 198},
};

class E2eFileSizeLimit : public testing::TestWithParam<SizeLimit> {};

TEST_P(E2eFileSizeLimit, AWriteFailsWith101InsteadOfKillingTheProgram) {
  const SizeLimit& c = GetParam();
  SessionOptions o;
  o.file_size_limit = c.limit;
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1w\r" + words_of(c.words, c.length));
  if (c.status == 0) {
    s.send("4");  // taken once the file is written and the menu is back
    EXPECT_TRUE(exits_with(s, 0));
    EXPECT_EQ(s.rows(), menu());
  } else {
    ASSERT_TRUE(exits_with(s, c.status));
    // At the cursor, behind the question still on row 3.
    EXPECT_TRUE(std::regex_match(
        s.row(3), std::regex(R"(Do you want to enter any more\? Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
        << s.dump();
  }
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
  const std::string kept = lines_of(c.words, c.length).substr(0, c.kept);
  EXPECT_EQ(bytes_of(s.dir() / "w.dat"), kept);

  // With room again, a word added later is a line of its own.
  SessionOptions later;
  later.dir = s.dir();
  PtySession adding(later);
  ASSERT_TRUE(shows(adding, menu(), kMenuCursor));
  adding.send("2w\ry");
  const int room = 200 - static_cast<int>(c.kept / static_cast<std::size_t>(c.length + 2));
  ASSERT_TRUE(adding.wait_for_row(1, "There is room for " + std::to_string(room) + " more entries.")) << adding.dump();
  ASSERT_TRUE(adding.wait_for_row(3, "Enter a word:"));
  adding.send("emu\rn4");
  EXPECT_TRUE(exits_with(adding, 0));
  EXPECT_EQ(bytes_of(s.dir() / "w.dat"), kept + "emu\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eFileSizeLimit, testing::ValuesIn(kLimits),
                         [](const testing::TestParamInfo<SizeLimit>& info) { return std::string(info.param.name); });

TEST(E2eBrokenPipe, AFifoWhoseReaderHasGoneFailsWith162) {
  PtySession s;
  const auto fifo = s.dir() / "pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A reader for the program's open to meet, gone before the words are written.
  struct Reader {
    int fd;
    ~Reader() { close_now(); }
    void close_now() {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  } reader{::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(reader.fd, 0);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1pipe\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  reader.close_now();
  s.send("cat\rn");
  ASSERT_TRUE(exits_with(s, 162));
  EXPECT_TRUE(std::regex_match(
      s.row(3), std::regex(R"(Do you want to enter any more\? Runtime error 162 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << s.dump();
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
}

TEST(E2eIgnoredSignal, StaysIgnored) {
  SessionOptions o;
  o.ignored_signals = {SIGUSR1, SIGALRM};
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.signal(SIGUSR1);
  s.signal(SIGALRM);
  // Delivered before the program reads the key, had they not been ignored.
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(modes_restored(s));
}

}  // namespace
