/*
 * Builds row-by-row cell vectors in memory, either from the whole screen model or from one line of
 * text on blanks, keeps no state between calls and leaves the drawing to the caller.
 */
#include "console_cells.h"

#include <cstddef>

#include "cp437.h"

namespace {

constexpr std::uint8_t kBlink = 0x80;

}  // namespace

std::vector<ConsoleCell> screen_cells(const Screen& screen, std::uint16_t default_attributes) {
  std::vector<ConsoleCell> cells;
  cells.reserve(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Cell& cell = screen.cell(x, y);
      // Every glyph of code page 437 lies in the Basic Multilingual Plane.
      const auto glyph = static_cast<char16_t>(cp437_to_unicode(cell.ch));
      // The default marker is compared before bit 7 is masked off; any other attribute just loses
      // that bit, so 0x9E becomes 0x1E.
      const std::uint16_t attributes =
          cell.attr == kTerminalDefaultAttr ? default_attributes : static_cast<std::uint16_t>(cell.attr & ~kBlink);
      cells.push_back({glyph, attributes});
    }
  }
  return cells;
}

std::string too_small_notice(int columns, int rows) {
  return "lexvocab needs 80x25; this console window is " + std::to_string(columns) + "x" + std::to_string(rows) + ".";
}

std::vector<ConsoleCell> notice_cells(const std::string& text, int columns, int rows, std::uint16_t attributes) {
  // Checked before the casts below, where a negative size would turn into a huge unsigned one.
  if (columns <= 0 || rows <= 0) return {};
  const auto width = static_cast<std::size_t>(columns);
  std::vector<ConsoleCell> cells(width * static_cast<std::size_t>(rows), ConsoleCell{u' ', attributes});
  // The index runs straight on across rows: with 40 columns, text[45] lands in row 1, column 5.
  for (std::size_t i = 0; i < text.size() && i < cells.size(); ++i)
    cells[i].character = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  return cells;
}
