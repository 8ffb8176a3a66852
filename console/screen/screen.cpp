#include "screen.h"

#include <algorithm>

void Screen::window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > kScreenWidth) return;
  if (y1 < 1 || y1 > y2 || y2 > kScreenHeight) return;
  WINDMIN = {x1 - 1, y1 - 1};
  WINDMAX = {x2 - 1, y2 - 1};
  cursor_ = WINDMIN;
  changed_ = true;
}

void Screen::clrscr() {
  // The top row is blanked cell by cell, the others copied from it a row at a time.
  std::ranges::fill(window_row(WINDMIN.y), Cell{' ', TEXTATTR});
  for (int y = WINDMIN.y + 1; y <= WINDMAX.y; ++y) std::ranges::copy(window_row(WINDMIN.y), window_row(y).begin());
  cursor_ = WINDMIN;
  changed_ = true;
}

void Screen::gotoxy(int x, int y) {
  const int col = WINDMIN.x + x - 1;
  const int row = WINDMIN.y + y - 1;
  if (x < 1 || y < 1 || col > WINDMAX.x || row > WINDMAX.y) return;
  cursor_ = {col, row};
  changed_ = true;
}

void Screen::put(std::uint8_t code) {
  changed_ = true;  // every code moves the cursor, changes a cell or rings
  switch (code) {
    case 13:
      cursor_.x = WINDMIN.x;
      return;
    case 10:
      line_feed();
      return;
    case 8:
      if (cursor_.x > WINDMIN.x) --cursor_.x;
      return;
    case 7:
      ++bells_;
      return;
    default:
      cells_[cursor_.y][cursor_.x] = Cell{code, TEXTATTR};
      // The wrap is immediate: the cursor never rests past the last column.
      if (++cursor_.x > WINDMAX.x) {
        cursor_.x = WINDMIN.x;
        line_feed();
      }
  }
}

int Screen::take_bells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

ScrollLog Screen::take_scrolls() {
  const ScrollLog log = scrolls_;
  scrolls_ = {};
  return log;
}

void Screen::line_feed() {
  if (cursor_.y < WINDMAX.y) {
    ++cursor_.y;
    return;
  }
  const bool full_width = WINDMIN.x == 0 && WINDMAX.x == kScreenWidth - 1;
  const bool same_rows = scrolls_.count == 0 || (scrolls_.top == WINDMIN.y && scrolls_.bottom == WINDMAX.y);
  if (full_width && same_rows) {
    scrolls_.top = WINDMIN.y;
    scrolls_.bottom = WINDMAX.y;
    ++scrolls_.count;
  } else {
    scrolls_.mixed = true;
  }
  // Below the bottom row the window scrolls up; nothing outside it moves.
  for (int y = WINDMIN.y; y < WINDMAX.y; ++y) std::ranges::copy(window_row(y + 1), window_row(y).begin());
  std::ranges::fill(window_row(WINDMAX.y), Cell{' ', TEXTATTR});
}

std::span<Cell> Screen::window_row(int y) {
  const int width = WINDMAX.x - WINDMIN.x + 1;
  return std::span(cells_[y]).subspan(static_cast<std::size_t>(WINDMIN.x), static_cast<std::size_t>(width));
}
