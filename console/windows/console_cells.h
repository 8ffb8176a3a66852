#pragma once
// The cells the Windows console is drawn with, worked out from the screen
// model. Pure, with no <windows.h>, so it builds and is tested everywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "screen.h"

// The fields of a CHAR_INFO: a UTF-16 character and its attributes. The
// console's attribute bits are the PC's colour bits, blink aside.
struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attributes = 0;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The screen's 80x25 cells, row by row, each byte as the glyph code page 437
// shows for it. A cell in kTerminalDefaultAttr takes `default_attributes`,
// the colours the console had when the program started, as a terminal's
// default colours stand for it there; the blink bit, which the console
// takes for a bright background, is dropped.
std::vector<ConsoleCell> screen_cells(const Screen& screen, std::uint16_t default_attributes);

// The line a window smaller than the screen shows instead of it.
std::string too_small_notice(int columns, int rows);
// A window of `columns` x `rows` cells showing only `text`, flowed from its
// top-left corner over as many rows as it takes (what does not fit is cut).
std::vector<ConsoleCell> notice_cells(const std::string& text, int columns, int rows, std::uint16_t attributes);
