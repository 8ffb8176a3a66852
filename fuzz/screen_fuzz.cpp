// Arbitrary sequences of the screen's operations (window, clrscr, gotoxy,
// put). After every one the window lies on the screen, the cursor inside
// it (for a run of codes put, after each code), and no cell outside the
// window has changed (window and gotoxy change no cell at all); each
// operation also has exactly its own effect on the window and the cursor.
//
// Input layout: an operation byte (% 4), then its arguments:
//   0 window: x1 y1 x2 y2, each byte giving a column (% 84 - 1, so -1..82)
//     or a row (% 28 - 1, so -1..26), which reaches just past both edges;
//   1 clrscr;
//   2 gotoxy: x y, as columns and rows above (window-relative);
//   3 put: a count n, then n codes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "screen.h"

namespace {

// The checks' own branches are no coverage worth steering the fuzzer by,
// and instrumenting them costs more than the screen's operations do.
#define CHECKING [[clang::no_sanitize("coverage")]]

int column(std::uint8_t b) { return b % 84 - 1; }
int row(std::uint8_t b) { return b % 28 - 1; }

CHECKING bool inside(const Screen& s, int x, int y) {
  return x >= s.WINDMIN.x && x <= s.WINDMAX.x && y >= s.WINDMIN.y && y <= s.WINDMAX.y;
}

// The screen's cells are rows of contiguous cells, one row after the other,
// so a cell is at offset(x, y) from the first and the whole screen can be
// copied and compared in one call.
constexpr int kCells = kScreenWidth * kScreenHeight;
static_assert(sizeof(std::array<Cell, kScreenWidth>) == kScreenWidth * sizeof(Cell));

int offset(int x, int y) { return y * kScreenWidth + x; }

// The cells' bytes as they should be, and the window and cursor before the
// operation at hand. Only the cells an operation may change are copied
// again after it (the window's, after clrscr and put), so an operation
// costs one comparison of the screen rather than a copy and a comparison.
struct Snapshot {
  unsigned char cells[kCells * sizeof(Cell)];
  Corner min, max, cursor;
  CHECKING explicit Snapshot(const Screen& s) {
    std::memcpy(cells, &s.cell(0, 0), sizeof cells);
    take_placement(s);
  }
  void take_placement(const Screen& s) {
    min = s.WINDMIN;
    max = s.WINDMAX;
    cursor = s.cursor();
  }
  CHECKING void take_window_cells(const Screen& s) {
    const auto width = static_cast<std::size_t>(s.WINDMAX.x - s.WINDMIN.x + 1) * sizeof(Cell);
    for (int y = s.WINDMIN.y; y <= s.WINDMAX.y; ++y)
      std::memcpy(&cells[static_cast<std::size_t>(offset(s.WINDMIN.x, y)) * sizeof(Cell)], &s.cell(s.WINDMIN.x, y),
                  width);
  }
};

// Cells [from, to), counted as offsets, are as they were.
CHECKING bool same(const Screen& s, const Snapshot& before, int from, int to) {
  return from >= to || std::memcmp(&s.cell(0, 0) + from, &before.cells[from * sizeof(Cell)],
                                   static_cast<std::size_t>(to - from) * sizeof(Cell)) == 0;
}

// Every cell outside the window is as it was: the cells before the window's
// first, those from each window row's end to the next one's start, and
// those after its last, each one span of the rows laid end to end.
CHECKING bool same_outside(const Screen& s, const Snapshot& before) {
  const Corner min = s.WINDMIN, max = s.WINDMAX;
  if (!same(s, before, 0, offset(min.x, min.y))) return false;
  for (int y = min.y; y < max.y; ++y)
    if (!same(s, before, offset(max.x + 1, y), offset(min.x, y + 1))) return false;
  return same(s, before, offset(max.x + 1, max.y), kCells);
}

// The window lies on the screen and the cursor inside it.
CHECKING void check_placement(const Screen& s) {
  check(0 <= s.WINDMIN.x && s.WINDMIN.x <= s.WINDMAX.x && s.WINDMAX.x < kScreenWidth);
  check(0 <= s.WINDMIN.y && s.WINDMIN.y <= s.WINDMAX.y && s.WINDMAX.y < kScreenHeight);
  check(inside(s, s.cursor().x, s.cursor().y));
  check(s.wherex() == s.cursor().x - s.WINDMIN.x + 1 && s.wherey() == s.cursor().y - s.WINDMIN.y + 1);
}

// Every cell of the window is a blank in the text attribute.
CHECKING bool window_blank(const Screen& s) {
  Cell blanks[kScreenWidth];
  for (Cell& c : blanks) c = Cell{' ', s.TEXTATTR};
  const auto width = static_cast<std::size_t>(s.WINDMAX.x - s.WINDMIN.x + 1) * sizeof(Cell);
  for (int y = s.WINDMIN.y; y <= s.WINDMAX.y; ++y)
    if (std::memcmp(&s.cell(s.WINDMIN.x, y), blanks, width) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Screen s;
  std::size_t at = 0;
  auto arg = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  Snapshot before(s);
  while (at < size) {
    before.take_placement(s);
    const int op = data[at++] % 4;
    switch (op) {
      case 0: {
        const int x1 = column(arg()), y1 = row(arg()), x2 = column(arg()), y2 = row(arg());
        s.window(x1, y1, x2, y2);
        const bool valid = 1 <= x1 && x1 <= x2 && x2 <= kScreenWidth && 1 <= y1 && y1 <= y2 && y2 <= kScreenHeight;
        if (valid) {
          check(s.WINDMIN == (Corner{x1 - 1, y1 - 1}) && s.WINDMAX == (Corner{x2 - 1, y2 - 1}));
          check(s.cursor() == s.WINDMIN);
        } else {
          check(s.WINDMIN == before.min && s.WINDMAX == before.max && s.cursor() == before.cursor);
        }
        break;
      }
      case 1: {
        s.clrscr();
        check(s.cursor() == s.WINDMIN);
        check(window_blank(s));
        break;
      }
      case 2: {
        const int x = column(arg()), y = row(arg());
        s.gotoxy(x, y);
        const int cx = s.WINDMIN.x + x - 1, cy = s.WINDMIN.y + y - 1;
        if (x >= 1 && y >= 1 && inside(s, cx, cy)) {
          check(s.cursor() == (Corner{cx, cy}));
        } else {
          check(s.cursor() == before.cursor);
        }
        break;
      }
      case 3: {
        const std::size_t n = arg();
        // The cursor stays inside the window after every code. Nothing but
        // the screen's own writes touches a cell, so a cell outside the
        // window that one code changed is still changed when the run of
        // codes ends: the cells are compared once, after it.
        for (std::size_t i = 0; i < n && at < size; ++i) {
          s.put(data[at++]);
          check_placement(s);
        }
        break;
      }
    }
    // Only window moves the window.
    if (op != 0) check(s.WINDMIN == before.min && s.WINDMAX == before.max);
    check_placement(s);
    if (op == 1 || op == 3) {
      check(same_outside(s, before));
      before.take_window_cells(s);
    } else {
      check(same(s, before, 0, kCells));  // window and gotoxy change no cell, inside the window or out
    }
    s.take_bells();
    s.take_scrolls();
  }
  return 0;
}
