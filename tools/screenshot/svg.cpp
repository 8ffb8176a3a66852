/*
 * Turns a terminal snapshot into the text of an SVG document, built up in one string. SVG paints
 * later elements over earlier ones, so the order matters: the black page first, then for each run
 * of cells its background and its text, and the cursor last. Positions are cell numbers multiplied
 * by the cell size, with row and column counted from 0.
 */
#include "svg.h"

#include <cstdio>

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kBaseline = 12;  // from the top of a cell
// DejaVu Sans Mono advances 0.602 em: at this size, one cell.
constexpr const char* kFontSize = "14.95";
constexpr const char* kFontFamily = "'DejaVu Sans Mono', 'Liberation Mono', monospace";

// Eight bytes hold '#', six digits and the terminating null: AA, 55, 00 gives "#AA5500".
std::string hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// Keeps screen text and titles from being read as markup: "a<b" becomes "a&lt;b". The bytes of
// UTF-8 characters beyond ASCII match no case and pass through unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

bool blank(const Cell& c) { return c.text == " " || c.text.empty(); }

}  // namespace

std::string render_svg(const Snapshot& s, const std::string& title) {
  const int width = s.columns * kCellWidth;
  const int height = s.rows * kCellHeight;
  const Rgb black{};
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\">\n";
  out += "<title>" + escaped(title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(black) + "\"/>\n";
  out +=
      std::string("<g font-family=\"") + kFontFamily + "\" font-size=\"" + kFontSize + "\" xml:space=\"preserve\">\n";

  for (int y = 0; y < s.rows; ++y) {
    int x = 0;
    while (x < s.columns) {
      // A run: cells with the same colours as the first.
      const Cell& first = s.at(x, y);
      // A run has at least one cell, so `x = end` below always moves forward and the loop ends.
      int end = x + 1;
      while (end < s.columns && s.at(end, y).fg == first.fg && s.at(end, y).bg == first.bg) ++end;
      // Black runs need no rectangle, as the page is already black.
      if (!(first.bg == black)) {
        out += "<rect x=\"" + std::to_string(x * kCellWidth) + "\" y=\"" + std::to_string(y * kCellHeight) +
               "\" width=\"" + std::to_string((end - x) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
               "\" fill=\"" + hex(first.bg) + "\"/>\n";
      }
      // Its text, without the blanks at either end.
      int from = x;
      // The range is narrowed for the text alone; the background above still covers the whole run.
      // A run of nothing but blanks ends with from == to and gets no text element.
      int to = end;
      while (from < to && blank(s.at(from, y))) ++from;
      while (to > from && blank(s.at(to - 1, y))) --to;
      if (from < to) {
        std::string text;
        for (int i = from; i < to; ++i) {
          const Cell& c = s.at(i, y);
          if (!c.wide_right_half) text += c.text;
        }
        // `y` is the baseline, not the top of the cell. Five letters from column 4 of row 2 give x
        // = 36, y = 2 * 16 + 12 = 44 and textLength = 45, which holds the letters to the grid even
        // if the viewer picks another font.
        out += "<text x=\"" + std::to_string(from * kCellWidth) + "\" y=\"" +
               std::to_string(y * kCellHeight + kBaseline) + "\" textLength=\"" +
               std::to_string((to - from) * kCellWidth) + "\" lengthAdjust=\"spacing\" fill=\"" + hex(first.fg) +
               "\">" + escaped(text) + "</text>\n";
      }
      x = end;
    }
  }
  out += "</g>\n";

  // The bounds are checked before s.at is called with the cursor's position.
  if (s.cursor_visible && s.cursor_x < s.columns && s.cursor_y < s.rows) {
    const Cell& under = s.at(s.cursor_x, s.cursor_y);
    // Two pixels high, starting 13 below the top of the cell: in row 0 it covers pixel rows 13 and
    // 14 of 0 to 15.
    out += "<rect x=\"" + std::to_string(s.cursor_x * kCellWidth) + "\" y=\"" +
           std::to_string(s.cursor_y * kCellHeight + kCellHeight - 3) + "\" width=\"" + std::to_string(kCellWidth) +
           "\" height=\"2\" fill=\"" + hex(under.fg) + "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}
