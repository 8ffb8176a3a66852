// The cells the Windows console is drawn with.

#include "console_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string row_text(const std::vector<ConsoleCell>& cells, int columns, int row) {
  std::u16string text;
  for (int x = 0; x < columns; ++x)
    text += cells[(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)) + static_cast<std::size_t>(x)]
                .character;
  return text.substr(0, text.find_last_not_of(u' ') + 1);
}

TEST(ConsoleCells, GlyphsOfCodePage437RowByRow) {
  Screen screen;
  screen.gotoxy(1, 1);
  for (const std::uint8_t byte : {std::uint8_t{0xC9}, std::uint8_t{0xCD}, std::uint8_t{0x81}, std::uint8_t{1},
                                  std::uint8_t{'a'}, std::uint8_t{0}})
    screen.put(byte);
  screen.gotoxy(80, 24);
  screen.put('y');  // the last column, row by row
  screen.gotoxy(79, 25);
  screen.put('z');
  const auto cells = screen_cells(screen, 0x07);
  ASSERT_EQ(cells.size(), 2000u);
  EXPECT_EQ(row_text(cells, 80, 0), u"╔═ü☺a");
  EXPECT_EQ(cells[5].character, u' ');  // a 0 byte shows blank
  EXPECT_EQ(cells[23 * 80 + 79].character, u'y');
  EXPECT_EQ(cells[1998].character, u'z');
  EXPECT_EQ(row_text(cells, 80, 12), u"");
}

// The program's colours are the console's own; any other attribute is the
// PC's, without blinking.
TEST(ConsoleCells, DefaultColoursAreTheConsolesAndBlinkIsDropped) {
  Screen screen;
  screen.TEXTATTR = 0x8F;
  screen.put('b');
  screen.TEXTATTR = 0x1E;
  screen.put('c');
  const auto cells = screen_cells(screen, 0x9F);
  EXPECT_EQ(cells[0].attributes, 0x0F);
  EXPECT_EQ(cells[1].attributes, 0x1E);
  EXPECT_EQ(cells[2].attributes, 0x9F);  // kTerminalDefaultAttr: the console's, as they were
}

TEST(ConsoleCells, NoticeNamesBothSizes) {
  EXPECT_EQ(too_small_notice(79, 25), "lexvocab needs 80x25; this console window is 79x25.");
}

// The notice flows over as many rows as it needs; a window too small for
// all of it shows its beginning; nothing else is left on the window.
TEST(ConsoleCells, NoticeFlowsOverTheWindow) {
  const std::string text = too_small_notice(20, 4);
  const auto cells = notice_cells(text, 20, 4, 0x07);
  ASSERT_EQ(cells.size(), 80u);
  EXPECT_EQ(row_text(cells, 20, 0), u"lexvocab needs 80x25");
  EXPECT_EQ(row_text(cells, 20, 1), u"; this console windo");
  EXPECT_EQ(row_text(cells, 20, 2), u"w is 20x4.");
  EXPECT_EQ(row_text(cells, 20, 3), u"");
  for (const ConsoleCell& cell : cells) EXPECT_EQ(cell.attributes, 0x07);

  const auto cut = notice_cells(text, 10, 2, 0x07);
  ASSERT_EQ(cut.size(), 20u);
  EXPECT_EQ(row_text(cut, 10, 1), u"eeds 80x25");
  EXPECT_TRUE(notice_cells(text, 0, 5, 0x07).empty());
}

}  // namespace
