#include "renderer.h"

#include <algorithm>
#include <string_view>

#include "cp437.h"

namespace {

constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: blank the whole terminal
constexpr std::string_view kEraseLine = "\x1b[K";      // EL 0: blank to the end of the line

bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void Renderer::render(const Screen& screen, std::string& out) {
  // Two plans: patch the picture as it stands, or erase it all first and
  // draw what is left. The shorter one is sent.
  Plan patch{{}, front_, cursor_};
  if (known_) diff(screen, patch);

  Plan fresh{std::string(kEraseDisplay), {}, cursor_};
  for (auto& row : fresh.front) row.fill(' ');
  diff(screen, fresh);

  Plan& best = (known_ && patch.bytes.size() <= fresh.bytes.size()) ? patch : fresh;
  out += best.bytes;
  front_ = best.front;
  cursor_ = best.cursor;
  known_ = true;
}

void Renderer::diff(const Screen& screen, Plan& plan) const {
  for (int y = 0; y < kScreenHeight; ++y) {
    auto& shown = plan.front[y];
    auto wanted = [&](int x) { return screen.cell(x, y).ch; };
    int x = 0;
    while (x < kScreenWidth) {
      if (shown[x] == wanted(x)) {
        ++x;
        continue;
      }
      // The model is blank from here to the end of the row: erase instead
      // of writing blanks, where that is shorter.
      int last_change = kScreenWidth - 1;
      while (shown[last_change] == wanted(last_change)) --last_change;
      bool rest_blank = true;
      for (int i = x; i < kScreenWidth && rest_blank; ++i) rest_blank = blank(wanted(i));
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
        if (shown[x] == wanted(x)) {
          int gap = x;
          while (gap < kScreenWidth && shown[gap] == wanted(gap)) ++gap;
          if (gap == kScreenWidth || gap - x > 4) break;
        }
        put_glyph(wanted(x), plan);
        shown[x] = wanted(x);
        ++x;
        plan.cursor.x = (x == kScreenWidth) ? -1 : x;
      }
    }
  }
  move_to(screen.cursor().x, screen.cursor().y, plan);
}

void Renderer::move_to(int x, int y, Plan& plan) const {
  Cursor& at = plan.cursor;
  if (at.x == x && at.y == y) return;
  std::string move = "\x1b[";  // CUP: row;column H, from 1
  append_number(move, y + 1);
  if (x > 0) {
    move += ';';
    append_number(move, x + 1);
  }
  move += 'H';
  // The row is known even when the column is not (after the last column),
  // so CR and CR LF work there too.
  if (at.y == y && x == 0) {
    move = "\r";
  } else if (at.y == y && at.x > x && at.x - x <= 3) {
    move.assign(static_cast<std::size_t>(at.x - x), '\b');
  } else if (at.y >= 0 && y == at.y + 1 && x == 0) {
    // The target row is never the terminal's last, so this LF cannot scroll.
    move = "\r\n";
  }
  plan.bytes += move;
  at = {x, y};
}

void Renderer::put_glyph(std::uint8_t ch, Plan& plan) const {
  if (utf8_) {
    append_utf8(plan.bytes, cp437_to_unicode(ch));
  } else {
    plan.bytes += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : (ch == 0 ? ' ' : '?');
  }
}
