// The terminal changing size under the program: below 80x25 a notice takes
// the screen's place and only Ctrl-C counts; big enough again, everything
// comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

struct Size {
  int columns;
  int rows;
  friend std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.columns << "x" << s.rows; }
};

// What to do: one row more where that is all a terminal lacks (many open
// at 80x24), the two sizes otherwise; one line that fits 80 columns.
std::string notice(Size size) {
  if (size.columns >= 80 && size.rows == 24) return "lexvocab needs 80x25: make the window one row taller.";
  return "lexvocab needs 80x25; this terminal is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
         ".";
}

// The notice as it stands on the terminal, and what follows it: one row,
// unless the terminal is narrower than the notice, which then wraps rather
// than lose its end.
std::vector<std::string> notice_screen(Size size, const std::string& after = "") {
  const std::string text = notice(size) + after;
  std::vector<std::string> top;
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(size.columns))
    top.push_back(text.substr(at, static_cast<std::size_t>(size.columns)));
  return screen_of(top, size.rows);
}

ScreenPos notice_cursor(Size size) {
  const int length = static_cast<int>(notice(size).size());
  return {length % size.columns + 1, length / size.columns + 1};
}

TEST(E2eResize, AStormOfResizesEndsOnTheExactMenu) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  // 60x20, 80x25, 132x50, 60x20, ...: the 200th is 80x25.
  const Size cycle[] = {{60, 20}, {80, 25}, {132, 50}};
  for (int i = 0; i < 200; ++i) s.resize(cycle[i % 3].columns, cycle[i % 3].rows);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_TRUE(s.running());
  EXPECT_FALSE(s.autowrap());
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(modes_restored(s));
}

struct TooSmall {
  Size start;
  Size grown;  // big enough
  friend void PrintTo(const TooSmall& t, std::ostream* os) { *os << t.start << " to " << t.grown; }
};

class E2eResizeFromTooSmall : public testing::TestWithParam<TooSmall> {};

TEST_P(E2eResizeFromTooSmall, NoticeIgnoresKeysThenTheMenuComes) {
  const TooSmall t = GetParam();
  PtySession s(t.start.columns, t.start.rows);
  ASSERT_TRUE(shows(s, notice_screen(t.start), notice_cursor(t.start)));
  // A choice, a name, Enter and Quit: all would change the screen or end
  // the program if they were taken. The keys are dropped as they are read,
  // so they must all be read before the terminal grows.
  ASSERT_TRUE(s.send_and_wait_read("1name\r4"));
  EXPECT_TRUE(s.running());
  EXPECT_EQ(s.rows(), notice_screen(t.start));

  s.resize(t.grown.columns, t.grown.rows);
  ASSERT_TRUE(shows(s, screen_of(menu(), t.grown.rows), kMenuCursor));
  EXPECT_FALSE(s.autowrap()) << "the menu is drawn with autowrap off";
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(shows(s, screen_of(menu(), t.grown.rows), kMenuCursor)) << "a key typed under the notice was taken";
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eResizeFromTooSmall,
                         testing::Values(TooSmall{{80, 24}, {80, 25}}, TooSmall{{79, 25}, {80, 25}},
                                         TooSmall{{60, 20}, {132, 50}}, TooSmall{{40, 10}, {80, 25}}),
                         [](const testing::TestParamInfo<TooSmall>& info) {
                           const TooSmall& t = info.param;
                           return std::to_string(t.start.columns) + "x" + std::to_string(t.start.rows) + "_to_" +
                                  std::to_string(t.grown.columns) + "x" + std::to_string(t.grown.rows);
                         });

TEST(E2eResize, ShrinkingMidLineShowsTheNoticeAndGrowingBringsTheLineBack) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1abc");
  const std::vector<std::string> typing = screen_of({"Enter filename: abc"});
  ASSERT_TRUE(shows(s, typing, {20, 1}));
  const Size small{70, 25};
  s.resize(small.columns, small.rows);
  ASSERT_TRUE(s.wait_for_row(1, notice(small))) << s.dump();
  EXPECT_EQ(s.rows(), notice_screen(small));
  ASSERT_TRUE(s.send_and_wait_read("xyz\r"));
  s.resize(80, 25);
  ASSERT_TRUE(shows(s, typing, {20, 1}));
  // The line goes on where it was.
  s.send("d\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{"abcd.dat"});
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

class E2eResizeNotice : public testing::TestWithParam<Size> {};

// The notice says what to do in one line that fits 80 columns, and Ctrl-C
// on it ends as it does everywhere else: ^C and a line end, so the shell's
// prompt starts a line of its own.
TEST_P(E2eResizeNotice, SaysWhatToDoAndCtrlCEndsWithCaretCAndALineEnd) {
  const Size size = GetParam();
  EXPECT_LE(notice(size).size(), 80u);
  PtySession s(size.columns, size.rows);
  ASSERT_TRUE(shows(s, notice_screen(size), notice_cursor(size)));
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
  const std::vector<std::string> ended = notice_screen(size, "^C");
  const int rows_used =
      static_cast<int>(std::count_if(ended.begin(), ended.end(), [](const std::string& row) { return !row.empty(); }));
  EXPECT_TRUE(shows(s, ended, {1, rows_used + 1}));
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eResizeNotice,
                         testing::Values(Size{80, 24}, Size{132, 24}, Size{79, 25}, Size{60, 20}, Size{40, 10}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
