// The screen model's sharp edges, each as a short script of operations on a
// fresh 80x25 screen and the rows and cursor that must result.

#include "screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs short scripts of operations on a fresh Screen and compares what results with the expected
// rows and cursor. The table cases share one parameterized test, and the separate tests after it
// cover window corners, the bell count and the changed flag. Scripts and expected rows count from
// 1, while cells, window corners and the absolute cursor count from 0. Rows are compared without
// their trailing blanks, so a blank row reads as an empty string.
std::string row_text(const Screen& s, int row) {
  std::string text;
  for (int x = 0; x < kScreenWidth; ++x) text += static_cast<char>(s.cell(x, row - 1).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Control characters go through put like letters, so a script can hold CR, LF, BS and bell inside
// its text.
void put_text(Screen& s, const std::string& text) {
  for (const char c : text) s.put(static_cast<std::uint8_t>(c));
}

// Screen row 1..25 filled with the letter 'a'+row-1 over all 80 columns.
void fill_rows(Screen& s) {
  for (int y = 1; y <= kScreenHeight; ++y) {
    s.gotoxy(1, y);
    // Row 25 gets only 79 letters: an 80th would wrap at the bottom right and scroll the rows just
    // filled.
    for (int x = 0; x < kScreenWidth - (y == kScreenHeight ? 1 : 0); ++x) s.put(static_cast<std::uint8_t>('a' + y - 1));
  }
}

struct Case {
  const char* name;
  std::function<void(Screen&)> ops;
  std::vector<std::pair<int, std::string>> rows;  // screen row from 1, its text
  Corner cursor;                                  // absolute, from 0
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Must stay above kCases, whose expected rows copy it during initialization; within one file that
// runs in order of definition.
const std::string k80(80, 'x');

const Case kCases[] = {
    {"WrapAtColumn80", [](Screen& s) { put_text(s, k80 + "y"); }, {{1, k80}, {2, "y"}}, {1, 1}},
    {"LineEndAfter80CharactersLeavesAnEmptyRow",
     [](Screen& s) { put_text(s, k80 + "\r\nz"); },
     {{1, k80}, {2, ""}, {3, "z"}},
     {1, 2}},
    {"CarriageReturnGoesToTheWindowsLeftColumn",
     [](Screen& s) {
       s.window(11, 3, 20, 5);
       // CR returns to screen column 11, so X replaces the a and the cursor ends at column 12,
       // which is 11 from 0.
       put_text(s, "abc\rX");
     },
     {{3, std::string(10, ' ') + "Xbc"}},
     {11, 2}},
    {"LineFeedKeepsTheColumn", [](Screen& s) { put_text(s, "ab\ncd"); }, {{1, "ab"}, {2, "  cd"}}, {4, 1}},
    {"BackspaceMovesLeftWithoutErasing", [](Screen& s) { put_text(s, "abc\b\bX"); }, {{1, "aXc"}}, {2, 0}},
    {"BackspaceStopsAtTheLeftColumn",
     [](Screen& s) {
       s.window(5, 1, 80, 25);
       // The first backspace returns to column 5 and the other two stay there, so X replaces the
       // a.
       put_text(s, "a\b\b\bX");
     },
     {{1, "    X"}},
     {5, 0}},
    {"BellChangesNoCell", [](Screen& s) { put_text(s, "a\ab"); }, {{1, "ab"}}, {2, 0}},
    {"ScrollingStaysInsideTheWindow",
     [](Screen& s) {
       fill_rows(s);
       s.window(3, 2, 6, 4);
       // The window is 4 columns by 3 rows. Filling its last row wraps at once and scrolls, first
       // after the 3s and again after the 4s, which leaves 3333, 4444 and a blank row.
       put_text(s, "1111222233334444");
     },
     {{1, std::string(80, 'a')},
      {2, "bb3333" + std::string(74, 'b')},
      {3, "cc4444" + std::string(74, 'c')},
      {4, "dd    " + std::string(74, 'd')},
      {5, std::string(80, 'e')}},
     {2, 3}},
    {"ScrollBlanksTheNewBottomRowOfTheWindowOnly",
     [](Screen& s) {
       fill_rows(s);
       s.window(1, 1, 80, 24);
       s.gotoxy(1, 24);
       put_text(s, "\n");
     },
     {{1, std::string(80, 'b')}, {23, std::string(80, 'x')}, {24, ""}, {25, std::string(79, 'y')}},
     {0, 23}},
    {"GotoxyOutsideTheWindowIsIgnored",
     [](Screen& s) {
       s.window(10, 10, 20, 12);
       // The only move that counts: column 10+2-1 = 11, row 11. The window is 11 by 3, so column
       // 12, row 4 and column 0 below all fall outside it.
       s.gotoxy(2, 2);
       s.gotoxy(12, 1);
       s.gotoxy(1, 4);
       s.gotoxy(0, 1);
       put_text(s, "k");
     },
     {{11, std::string(10, ' ') + "k"}},
     {11, 10}},
    {"BadWindowIsIgnored",
     [](Screen& s) {
       s.window(2, 2, 10, 10);
       s.gotoxy(3, 3);
       // Each of these five calls breaks one bound: left past right, right past 80, left below 1,
       // bottom past 25, top past bottom. The old window and cursor must survive, so q lands at
       // column 2+3-1 = 4, row 4.
       s.window(5, 1, 4, 10);
       s.window(1, 1, 81, 25);
       s.window(0, 1, 80, 25);
       s.window(1, 1, 80, 26);
       s.window(1, 5, 80, 4);
       put_text(s, "q");
     },
     {{4, "   q"}},
     {4, 3}},
    {"ClrscrLeavesEverythingOutsideTheWindowAlone",
     [](Screen& s) {
       fill_rows(s);
       s.window(2, 2, 79, 24);
       s.clrscr();
     },
     {{1, std::string(80, 'a')},
      {2, "b" + std::string(78, ' ') + "b"},
      {24, "x" + std::string(78, ' ') + "x"},
      {25, std::string(79, 'y')}},
     {1, 1}},
    {"WriteAtTheBottomRightOfTheFullScreenScrolls",
     [](Screen& s) {
       s.gotoxy(80, 25);
       put_text(s, "z");
     },
     {{24, std::string(79, ' ') + "z"}, {25, ""}},
     {0, 24}},
};

class ScreenModel : public testing::TestWithParam<Case> {};

TEST_P(ScreenModel, RowsAndCursor) {
  Screen s;
  GetParam().ops(s);
  // Only the rows a case lists are checked; a change in another row goes unnoticed.
  for (const auto& [row, text] : GetParam().rows) EXPECT_EQ(row_text(s, row), text) << "row " << row;
  EXPECT_EQ(s.cursor(), GetParam().cursor);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Edges, ScreenModel, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModelWindow, CornersAndRelativeCursor) {
  Screen s;
  s.window(1, 1, 80, 24);
  EXPECT_EQ(s.WINDMIN, (Corner{0, 0}));
  EXPECT_EQ(s.WINDMAX, (Corner{79, 23}));
  s.window(3, 4, 10, 8);
  // Relative to the window's corner at 3,4 this is screen column 4, row 6, hence 3,5 from 0.
  s.gotoxy(2, 3);
  EXPECT_EQ(s.wherex(), 2);
  EXPECT_EQ(s.wherey(), 3);
  EXPECT_EQ(s.cursor(), (Corner{3, 5}));
}

TEST(ScreenModelBell, IsCountedUntilTaken) {
  Screen s;
  s.put(7);
  s.put(7);
  EXPECT_EQ(s.take_bells(), 2);
  EXPECT_EQ(s.take_bells(), 0);
}

// Whether the terminal has anything to be told: every operation that moves
// the cursor, changes a cell or rings counts, even one that leaves the
// picture as it was; one that is ignored does not.
TEST(ScreenModelChanged, EachOperationThatActsCountsOnce) {
  const std::pair<const char*, std::function<void(Screen&)>> kActing[] = {
      {"a character", [](Screen& s) { s.put('x'); }},
      {"CR", [](Screen& s) { s.put(13); }},
      {"LF", [](Screen& s) { s.put(10); }},
      {"BS at the left column", [](Screen& s) { s.put(8); }},
      {"a bell", [](Screen& s) { s.put(7); }},
      {"a clear", [](Screen& s) { s.clrscr(); }},
      {"a cursor move", [](Screen& s) { s.gotoxy(5, 5); }},
      {"a window", [](Screen& s) { s.window(1, 1, 80, 24); }},
  };
  for (const auto& [name, op] : kActing) {
    SCOPED_TRACE(name);
    // A new screen for each operation, so that no earlier change can set the flag.
    Screen s;
    EXPECT_FALSE(s.take_changed()) << "a fresh model";
    op(s);
    EXPECT_TRUE(s.take_changed());
    EXPECT_FALSE(s.take_changed()) << "taken once";
  }
  Screen s;
  s.gotoxy(81, 1);
  s.gotoxy(0, 1);
  s.window(2, 1, 1, 25);
  EXPECT_FALSE(s.take_changed()) << "ignored moves and windows";
}

}  // namespace
