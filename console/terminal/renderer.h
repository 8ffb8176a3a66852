#pragma once
// Works out the bytes that make a terminal show the screen model. Pure: it
// keeps a copy of what the terminal shows and sends only the differences.
// The terminal runs with autowrap off, so every run of text is placed with
// cursor moves and the terminal never wraps on its own; it scrolls only
// where the renderer asks it to, inside a scroll region that repeats the
// model's own scrolls.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen.h"

class Renderer {
 public:
  // What undoes the renderer's one setting, the scroll region, keeping the
  // cursor where it is: DECSC, DECSTBM with no rows (the whole terminal),
  // DECRC, since resetting the region homes the cursor. A constant, for the
  // back end's list of undo steps.
  static constexpr std::string_view kRegionReset =
      "\x1b"
      "7"
      "\x1b[r"
      "\x1b"
      "8";

  explicit Renderer(bool utf8) : utf8_(utf8) {}

  // Appends to `out` what turns the terminal's picture into `screen`, and
  // leaves the terminal's cursor on the model's. Takes the model's scrolls.
  void render(Screen& screen, std::string& out);

  // True while the terminal may hold a scroll region the renderer set, one
  // it still knows or one a new size may have kept (invalidate()).
  bool holds_region() const { return region_.top != Region::kNone; }
  // The region has been reset from outside (kRegionReset, at a restore):
  // none is set.
  void release() { region_ = {}; }

  // The terminal's picture is unknown (at start, after a resume or a
  // resize): the next render clears it and draws everything.
  void invalidate();

 private:
  using Rows = std::array<std::array<std::uint8_t, kScreenWidth>, kScreenHeight>;
  struct Cursor {
    int x = -1;  // -1: unknown, as after a write into the last column
    int y = -1;  // -1: unknown
  };
  struct Region {
    static constexpr int kNone = -1;     // no region set: the whole terminal scrolls
    static constexpr int kUnknown = -2;  // one may still be set (a resize may have kept it)
    int top = kNone;
    int bottom = kNone;
    friend bool operator==(const Region&, const Region&) = default;
  };
  struct Plan {
    std::string bytes;
    Rows front;
    Cursor cursor;
    Region region;
  };

  void scroll(const Rows& wanted, const ScrollLog& log, Plan& plan) const;
  void diff(const Rows& wanted, Plan& plan) const;
  void move_to(int x, int y, Plan& plan) const;
  void put_glyph(std::uint8_t ch, Plan& plan) const;

  bool utf8_;
  bool known_ = false;
  Rows front_{};
  Cursor cursor_;
  Region region_;
};
