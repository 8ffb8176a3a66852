#pragma once
// The 80x25 text screen as the program sees it: cells, the active window,
// the cursor and the text attribute. A pure model: it holds no descriptor and
// knows nothing of terminals; the renderer makes a terminal mirror it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;

// The colours the program writes in. The cell under a terminal's cursor
// cannot be read back, so this stands for the terminal's own default colours.
inline constexpr std::uint8_t kTerminalDefaultAttr = 0x07;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kTerminalDefaultAttr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A column and a row counted from 0 at the screen's upper-left corner.
struct Corner {
  int x = 0;
  int y = 0;
  friend bool operator==(const Corner&, const Corner&) = default;
};

// The scrolls of the window since the renderer last looked: a terminal can
// repeat them with its own scroll region instead of redrawing the rows.
struct ScrollLog {
  int top = 0;  // the window's rows, from 0
  int bottom = 0;
  int count = 0;
  bool mixed = false;  // windows of different rows or widths scrolled: no single repeat
};

class Screen {
 public:
  Screen() = default;

  // Screen columns and rows from 1; ignored unless 1 <= x1 <= x2 <= 80 and
  // 1 <= y1 <= y2 <= 25. Moves the cursor to the window's (1, 1).
  void window(int x1, int y1, int x2, int y2);
  // Blanks the window in TEXTATTR; cursor to the window's (1, 1).
  void clrscr();
  // Window-relative, from 1; a position outside the window is ignored.
  void gotoxy(int x, int y);
  // One code as writing puts it: 13 CR, 10 LF, 8 BS, 7 bell, else a character.
  void put(std::uint8_t code);

  int wherex() const { return cursor_.x - WINDMIN.x + 1; }
  int wherey() const { return cursor_.y - WINDMIN.y + 1; }
  Corner cursor() const { return cursor_; }  // absolute, from 0
  const Cell& cell(int x, int y) const { return cells_[y][x]; }

  // Bells rung since the last call; the terminal sounds them.
  int take_bells();
  // Scrolls since the last call.
  ScrollLog take_scrolls();
  // True when a cell, the cursor or a bell has changed since the last call:
  // one load, so a terminal need not be asked to show an unchanged screen.
  bool take_changed() {
    const bool was = changed_;
    changed_ = false;
    return was;
  }

  Corner WINDMIN{0, 0};
  Corner WINDMAX{kScreenWidth - 1, kScreenHeight - 1};
  std::uint8_t TEXTATTR = kTerminalDefaultAttr;

 private:
  void line_feed();
  // The window's cells of screen row y.
  std::span<Cell> window_row(int y);

  std::array<std::array<Cell, kScreenWidth>, kScreenHeight> cells_{};
  Corner cursor_{0, 0};
  int bells_ = 0;
  ScrollLog scrolls_;
  bool changed_ = false;
};
