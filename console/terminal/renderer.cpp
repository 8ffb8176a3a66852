#include "renderer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "pc_text.h"

namespace {

constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: blank the whole terminal
constexpr std::string_view kEraseLine = "\x1b[K";      // EL 0: blank to the end of the line

bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

void append_number(std::string& out, int n) {
  char digits[12];
  auto* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

void Renderer::invalidate() {
  known_ = false;
  cursor_ = {};
  // A resized terminal may or may not have kept the region: set it anew.
  if (region_.top >= 0) region_ = Region{Region::kUnknown, Region::kUnknown};
}

void Renderer::render(Screen& screen, std::string& out) {
  Rows wanted;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) wanted[y][x] = screen.cell(x, y).ch;
  const ScrollLog scrolled = screen.take_scrolls();
  const Corner cursor = screen.cursor();

  // Two plans: patch the picture as it stands (repeating the model's scrolls
  // where it can), or erase it all and draw what is left. The shorter is sent.
  if (region_.top == Region::kUnknown) {
    out += "\x1b[r";  // DECSTBM: the whole terminal scrolls again; homes the cursor
    region_ = {};
    cursor_ = {0, 0};
  }
  Plan patch{{}, front_, cursor_, region_};
  if (known_) {
    scroll(wanted, scrolled, patch);
    diff(wanted, patch);
    move_to(cursor.x, cursor.y, patch);
  }
  Plan fresh{std::string(kEraseDisplay), {}, cursor_, region_};
  for (auto& row : fresh.front) row.fill(' ');
  diff(wanted, fresh);
  move_to(cursor.x, cursor.y, fresh);

  Plan& best = (known_ && patch.bytes.size() <= fresh.bytes.size()) ? patch : fresh;
  out += best.bytes;
  front_ = best.front;
  cursor_ = best.cursor;
  region_ = best.region;
  known_ = true;
}

// Repeats the model's scrolls with the terminal's own: first the rows are
// drawn as they stood before the scroll, so text written on the bottom row
// goes there directly, then the region scrolls by line feeds.
void Renderer::scroll(const Rows& wanted, const ScrollLog& log, Plan& plan) const {
  const int height = log.bottom - log.top + 1;
  if (log.mixed || log.count == 0 || log.count >= height) return;
  const Region region{log.top, log.bottom};
  if (plan.region != region) {
    plan.bytes += "\x1b[";  // DECSTBM: top;bottom r, from 1
    append_number(plan.bytes, log.top + 1);
    plan.bytes += ';';
    append_number(plan.bytes, log.bottom + 1);
    plan.bytes += 'r';
    plan.region = region;
    plan.cursor = {0, 0};  // DECSTBM homes the cursor
  }
  Rows before = plan.front;
  for (int y = log.top + log.count; y <= log.bottom; ++y) before[y] = wanted[y - log.count];
  diff(before, plan);
  move_to(0, log.bottom, plan);
  plan.bytes.append(static_cast<std::size_t>(log.count), '\n');  // LF at the bottom margin scrolls
  for (int y = log.top; y <= log.bottom; ++y) {
    if (y + log.count <= log.bottom)
      plan.front[y] = plan.front[y + log.count];
    else
      plan.front[y].fill(' ');
  }
}

void Renderer::diff(const Rows& wanted, Plan& plan) const {
  for (int y = 0; y < kScreenHeight; ++y) {
    auto& shown = plan.front[y];
    const auto& want = wanted[y];
    int x = 0;
    while (x < kScreenWidth) {
      if (shown[x] == want[x]) {
        ++x;
        continue;
      }
      // The model is blank from here to the end of the row: erase instead
      // of writing blanks, where that is shorter.
      int last_change = kScreenWidth - 1;
      while (shown[last_change] == want[last_change]) --last_change;
      const bool rest_blank = std::all_of(want.begin() + x, want.end(), blank);
      if (rest_blank && last_change - x + 1 > static_cast<int>(kEraseLine.size())) {
        move_to(x, y, plan);
        plan.bytes += kEraseLine;
        std::fill(shown.begin() + x, shown.end(), ' ');
        break;
      }
      move_to(x, y, plan);
      // Write the run; short stretches of unchanged cells inside it are
      // rewritten, which is cheaper than moving over them.
      while (x < kScreenWidth) {
        if (shown[x] == want[x]) {
          int gap = x;
          while (gap < kScreenWidth && shown[gap] == want[gap]) ++gap;
          if (gap == kScreenWidth || gap - x > 4) break;
        }
        put_glyph(want[x], plan);
        shown[x] = want[x];
        ++x;
        plan.cursor.x = (x == kScreenWidth) ? -1 : x;
      }
    }
  }
}

void Renderer::move_to(int x, int y, Plan& plan) const {
  Cursor& at = plan.cursor;
  std::string& out = plan.bytes;
  if (at.x == x && at.y == y) return;
  // The row is known even when the column is not (after the last column),
  // so CR and CR LF work there too.
  if (at.y == y && x == 0) {
    out += '\r';
  } else if (at.y == y && at.x > x && at.x - x <= 3) {
    for (int i = x; i < at.x; ++i) out += '\b';
  } else if (at.y == y && at.x >= 0 && x > at.x && x - at.x <= 3) {
    // A few cells to the right: writing again what they show is shorter
    // than any move (an echoed blank is one byte).
    for (int i = at.x; i < x; ++i) put_glyph(plan.front[y][i], plan);
  } else if (at.y >= 0 && y == at.y + 1 && at.y != plan.region.bottom && (x == 0 || x == at.x)) {
    // Never from the terminal's last row or a region's bottom, so this LF
    // cannot scroll; with output unprocessed it keeps the column.
    if (x != at.x) out += '\r';
    out += '\n';
  } else {
    out += "\x1b[";  // CUP: row;column H, from 1
    append_number(out, y + 1);
    if (x > 0) {
      out += ';';
      append_number(out, x + 1);
    }
    out += 'H';
  }
  at = {x, y};
}

void Renderer::put_glyph(std::uint8_t ch, Plan& plan) const {
  if (utf8_) {
    plan.bytes += shown_glyph(ch);
  } else {
    plan.bytes += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : (ch == 0 ? ' ' : '?');
  }
}
