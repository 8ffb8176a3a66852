// A full disk while a word is added: the failure stop says so (101), the
// part of the word that found room is taken off again, and once there is
// room, the next word is a line of its own rather than glued onto a part.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "pty_session.h"
#include "small_file_system.h"

namespace {

using namespace e2e;

// The last bytes of a file, for a failure message that fits on a screen.
std::string tail_of(const std::string& bytes) { return bytes.substr(bytes.size() > 24 ? bytes.size() - 24 : 0); }

// Writes to `path` until the file system is full; false if it cannot.
bool fill(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string chunk(4096, 'f');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
  return true;
}

TEST(E2eFullDisk, AddingOnAFullTmpfsLeavesWholeLinesAndTheNextWordStandsAlone) {
  SmallFileSystem fs(std::size_t{64} * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
  // 4093 bytes of whole lines: three bytes of the page they lie on are free,
  // and no page is left behind it once the filler has taken the rest.
  std::string words;
  for (int i = 0; i < 584; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "w%04d\r\n", i);
    words += line;
  }
  words += "cat\r\n";
  ASSERT_EQ(words.size(), 4093u);
  put_bytes(fs.path() / "s.dat", words);
  ASSERT_TRUE(fill(fs.path() / "filler"));

  const TempDir own;
  SessionOptions o;
  o.dir = fs.path();
  o.stderr_to = own.path() / "stderr";
  {
    PtySession s(o);
    ASSERT_TRUE(shows(s, menu(), kMenuCursor));
    s.send("2s\ry");
    ASSERT_TRUE(s.wait_for_row(3, "Enter a word:"));
    s.send(std::string(20, 'Q') + "\r");
    ASSERT_TRUE(exits_with(s, 101));
    EXPECT_TRUE(std::regex_match(s.row(4), std::regex(R"(Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
        << s.dump();
    EXPECT_EQ(bytes_of(own.path() / "stderr"),
              "lexvocab: cannot write to 's.dat': the file system took only part of a block (disk full?)\n");
  }
  const std::string after_failure = bytes_of(fs.path() / "s.dat");
  EXPECT_EQ(tail_of(after_failure), tail_of(words)) << "the three Q that found room are taken off";
  EXPECT_TRUE(after_failure == words);

  ASSERT_EQ(::unlink((fs.path() / "filler").c_str()), 0);
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("2s\ry");
  ASSERT_TRUE(s.wait_for_row(3, "Enter a word:"));
  s.send("emu\r");
  ASSERT_TRUE(shows(s, screen_of({"There is room for 0 more entries.", "Do you wish to enter another word?"}), {1, 3}));
  s.send("n4");
  EXPECT_TRUE(exits_with(s, 0));
  const std::string after_adding = bytes_of(fs.path() / "s.dat");
  EXPECT_EQ(tail_of(after_adding), tail_of(words + "emu\r\n"));
  EXPECT_TRUE(after_adding == words + "emu\r\n");
}

}  // namespace
