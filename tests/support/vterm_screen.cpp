/*
 * Feeds a program's output to libvterm and reads the resulting cells back as text. The same bytes
 * also pass through a small scanner that follows the autowrap mode, while callbacks record cursor
 * visibility, bells and the terminal's replies. The queries read libvterm's current state on each
 * call, so they show whatever has been fed so far.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "utf8.h"

namespace {

// libvterm marks the right half of a wide character with this.
constexpr std::uint32_t kWideRightHalf = 0xFFFFFFFF;

VTermScreenCell get(VTermScreen* screen, int x, int y) {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
  return c;
}

// An empty cell (never written, or erased) reads as a blank.
std::string text_of(const VTermScreenCell& c) {
  if (c.chars[0] == 0 || c.chars[0] == kWideRightHalf) return " ";
  if (c.chars[0] < 0x80 && c.chars[1] == 0) return std::string(1, static_cast<char>(c.chars[0]));
  // A cell can hold a base character followed by combining ones; the list ends at a zero or when
  // the array is full.
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) text += utf8(c.chars[i]);
  return text;
}

}  // namespace

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

struct VtermScreen::Hooks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    // Nonzero tells libvterm that the callback has handled the event.
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
  static void output(const char* bytes, size_t len, void* user) {
    static_cast<VtermScreen*>(user)->replies_.append(bytes, len);
  }
  static const VTermScreenCallbacks screen;
};

const VTermScreenCallbacks VtermScreen::Hooks::screen = [] {
  VTermScreenCallbacks cb{};
  cb.settermprop = &Hooks::settermprop;
  cb.bell = &Hooks::bell;
  return cb;
}();

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows, columns);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this pointer for its callbacks, so the object must stay at its address; copying
  // is deleted, which rules out moves too.
  vterm_output_set_callback(vt_, &Hooks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &Hooks::screen, this);
  // The hard reset comes after the callbacks are set, so they also see the properties it sets.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
  track_modes(bytes);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// The scan state and the collected parameters are members, so a sequence cut between two feeds,
// such as ESC [ ? and then 7 l, is still recognised.
void VtermScreen::track_modes(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (scan_) {
      case Scan::Ground:
        if (b == 0x1b) scan_ = Scan::Escape;
        break;
      case Scan::Escape:
        if (b == '[') {
          scan_ = Scan::Csi;
          csi_.clear();
        } else {
          if (b == 'c') autowrap_ = true;  // RIS: full reset
          // A second ESC starts a new sequence instead of ending this one; other two-byte escapes
          // are dropped here.
          scan_ = (b == 0x1b) ? Scan::Escape : Scan::Ground;
        }
        break;
      case Scan::Csi:
        // A byte from 0x40 to 0x7e ends the sequence; until then csi_ gathers its parameters.
        if (b >= 0x40 && b <= 0x7e) {
          if ((b == 'h' || b == 'l') && !csi_.empty() && csi_[0] == '?') {
            // One sequence may set several modes. For "?25;7" with h, start 1 and end 3 give "25",
            // then start 4 and end 5 give "7", which turns autowrap on; start 6 ends the loop.
            // Comparing whole entries keeps "47" from matching.
            std::size_t start = 1;
            while (start <= csi_.size()) {
              const std::size_t end = std::min(csi_.find(';', start), csi_.size());
              if (csi_.compare(start, end - start, "7") == 0) autowrap_ = (b == 'h');
              start = end + 1;
            }
          }
          scan_ = Scan::Ground;
        } else if (b == 0x1b) {
          // An ESC inside an unfinished sequence abandons it and begins another.
          scan_ = Scan::Escape;
        } else if (b >= 0x20) {
          // Control characters below 0x20 are left out without ending the sequence.
          csi_ += static_cast<char>(b);
        }
        break;
    }
  }
}

std::string VtermScreen::cell(int x, int y) const { return text_of(get(screen_, x, y)); }

char32_t VtermScreen::cell_char(int x, int y) const {
  const VTermScreenCell c = get(screen_, x, y);
  if (c.chars[0] == 0 || c.chars[0] == kWideRightHalf) return U' ';
  return c.chars[0];
}

int VtermScreen::cell_width(int x, int y) const { return get(screen_, x, y).width; }

std::string VtermScreen::row(int y) const {
  std::string text;
  for (int x = 0; x < columns_; ++x) {
    const VTermScreenCell c = get(screen_, x, y);
    // The right half is skipped, so a wide character adds no blank after itself, and a position in
    // this text need not be the column on the screen.
    if (c.chars[0] != kWideRightHalf) text += text_of(c);
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, which gives an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::optional<TermPos> VtermScreen::first_wide_cell() const {
  for (int y = 0; y < rows_; ++y)
    for (int x = 0; x < columns_; ++x)
      if (get(screen_, x, y).width != 1) return TermPos{x, y};
  return std::nullopt;
}

std::vector<std::string> VtermScreen::all_rows() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(rows_));
  for (int y = 0; y < rows_; ++y) out.push_back(row(y));
  return out;
}

std::string VtermScreen::dump() const {
  std::string out;
  for (int y = 0; y < rows_; ++y) {
    const std::string n = std::to_string(y + 1);
    // The number is right-aligned in three places, so y 8 starts with two blanks and "9|"; the
    // padding requires row numbers of at most three digits.
    out += std::string(3 - n.size(), ' ') + n + "|" + row(y) + "\n";
  }
  return out;
}

TermPos VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col, pos.row};
}

std::string VtermScreen::take_replies() {
  std::string out;
  // The swap leaves replies_ empty, so no answer is handed out twice.
  out.swap(replies_);
  return out;
}
