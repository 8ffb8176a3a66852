// Each workflow from the menu and back, as a user goes through it: the
// screens on the way, the word file afterwards, and the menu at the end.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

const std::string kReminder = std::string(9, ' ') + "Press <RETURN> to continue";

std::vector<std::string> add_screen(int room) {
  return screen_of(
      {"There is room for " + std::to_string(room) + " more entries.", "Do you wish to enter another word?"});
}

TEST(E2eWorkflow, AddAWordAndTheRoomGoesDownByOne) {
  PtySession s;
  put_bytes(s.dir() / "fruit.dat", "");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("2");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("fruit\r");
  ASSERT_TRUE(shows(s, add_screen(200), {1, 3}));
  s.send("y");
  std::vector<std::string> asking = add_screen(200);
  asking[2] = "Enter a word:";
  ASSERT_TRUE(shows(s, asking, {15, 3}));
  s.send("pear\r");
  ASSERT_TRUE(shows(s, add_screen(199), {1, 3}));
  EXPECT_EQ(bytes_of(s.dir() / "fruit.dat"), "pear\r\n") << "the word is in the file before the next answer";
  s.send("n");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(s.dir() / "fruit.dat"), "pear\r\n");
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
}

TEST(E2eWorkflow, DisplayTwelveWordsOnTwoPagesAndBackToAFullMenu) {
  PtySession s;
  std::string words;
  for (int i = 1; i <= 12; ++i) words += "word" + std::to_string(i) + "\r\n";
  put_bytes(s.dir() / "list.dat", words);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("3");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("list\r");

  // Double-spaced, eleven to a page, the reminder on row 25.
  std::vector<std::string> page1 = screen_of({});
  for (int i = 1; i <= 11; ++i) page1[2 * static_cast<std::size_t>(i - 1)] = "word" + std::to_string(i);
  page1[24] = kReminder;
  ASSERT_TRUE(shows(s, page1, {1, 23}));
  s.send(" ");
  std::vector<std::string> page2 = screen_of({"word12"});
  page2[24] = kReminder;
  ASSERT_TRUE(shows(s, page2, {1, 3}));
  s.send("\r");
  // The menu's window is the whole screen again: row 25 is cleared too.
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(s.dir() / "list.dat"), words);
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
}

TEST(E2eWorkflow, DisplayOfAMissingFileStopsWithRuntimeError002) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("3");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("missing\r");
  ASSERT_TRUE(exits_with(s, 2));
  const std::vector<std::string> rows = s.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Enter filename: missing");
  EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)"))) << rows[1];
  // Standard error is the terminal too: the reason comes below, once the
  // terminal's own line ends are back.
  EXPECT_EQ(rows[2], "lexvocab: cannot open 'missing.dat' for reading: No such file or directory");
  for (std::size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1;
  EXPECT_EQ(s.cursor(), (ScreenPos{1, 4})) << "each line ends with a line end";
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{}) << "opening for reading makes no file";
}

}  // namespace
