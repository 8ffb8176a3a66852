// How often the screen goes to the terminal: once before each wait for a
// key when anything was written since, and once more before a word-file
// system call only when something was written since the last time. Each
// count is the number of shows, and so of writes to a terminal, between two
// waits of a whole session.

#include <optional>

#include "files.h"
#include "session.h"

namespace {

// Thirty 14-character words with their CR LF: 16 bytes a line, 8 lines to a
// 128-byte block, so a page of eleven words spans a block boundary.
std::string sixteen_byte_lines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    bytes += "entry-" + std::string(8 - number.size(), '0') + number + "\r\n";
  }
  return bytes;
}

struct UpdateCase {
  const char* name;
  std::optional<std::string> file;  // what w.dat holds at the start; none: no file
  Script script;
  int exit_status;
  std::vector<int> shows;  // before each wait, then after the last
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

const UpdateCase kUpdateCases[] = {
    // The menu's clear and six lines in one write; the end writes nothing more.
    {"MenuThenQuit", std::nullopt, Script().type("4"), 0, {1, 0}},
    // Before the first page: the name's line end before the open, the
    // reminder before the first block read, words 1 to 8 before the second,
    // and words 9 to 11 before the pause. The second page reads one block
    // (words 17 to 24) and the third the last block and the end: one write
    // before each read that has something new, and one before the wait.
    {"DisplayPages", sixteen_byte_lines(30), Script().type("3w\r").type("xx").type("\r4"), 0, {1, 1, 1, 4, 2, 2, 1, 0}},
    // Counting five blocks changes nothing on the screen: no write between
    // the reads; the room and the question go out together before the wait.
    {"AddCountsAWholeFile", numbered_lines(100), Script().type("2w\rN4"), 0, {1, 1, 1, 2, 1, 0}},
    // Each typed key is one write, its echo; the new file's block goes out
    // at the close with nothing new to show before it.
    {"CreateOneWord", std::nullopt, Script().type("1w\rcat\rN4"), 0, {1, 1, 1, 2, 1, 1, 1, 1, 1, 0}},
    // The cleared screen is on the terminal before the open that fails,
    // and the message comes after it.
    {"FailingOpen", std::nullopt, Script().type("2w\r"), 2, {1, 1, 1, 1}},
};

class ScreenUpdates : public Session, public testing::WithParamInterface<UpdateCase> {};

TEST_P(ScreenUpdates, OneWriteBeforeEachWaitAndEachFileStepWithSomethingNew) {
  const UpdateCase& c = GetParam();
  if (c.file) put_bytes("w.dat", *c.file);
  run(c.script);
  EXPECT_EQ(exit_status_, c.exit_status);
  EXPECT_EQ(device_->keys_left(), 0u);
  EXPECT_EQ(device_->shows_between_waits(), c.shows);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScreenUpdates, testing::ValuesIn(kUpdateCases),
                         [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
