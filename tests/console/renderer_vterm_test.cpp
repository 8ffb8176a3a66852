// The renderer judged by what a terminal ends up showing: the screen model
// is driven by random statements, each render is fed to libvterm, and the
// emulated terminal's cells and cursor must then equal the model's.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"
#include "renderer.h"
#include "screen.h"
#include "vterm_screen.h"

namespace {

// The program turns autowrap off when it starts, before anything is drawn.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";

// What a terminal cell shows for a model byte.
char32_t glyph(std::uint8_t ch, bool utf8_mode) {
  if (ch == 0) return U' ';
  if (utf8_mode) return cp437_to_unicode(ch);
  return (ch >= 32 && ch < 127) ? char32_t{ch} : U'?';
}

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// What the terminal must show at a cell: the model inside 80x25, blanks
// outside it.
char32_t expected_char(const Screen& s, int x, int y, bool utf8_mode) {
  return (x < kScreenWidth && y < kScreenHeight) ? glyph(s.cell(x, y).ch, utf8_mode) : U' ';
}

std::string expected_row(const Screen& s, int y, int columns, bool utf8_mode) {
  std::string text;
  for (int x = 0; x < columns; ++x) text += utf8(expected_char(s, x, y, utf8_mode));
  return trimmed(text);
}

std::string escaped(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\' || b == '"') {
      out += '\\';
      out += c;
    } else if (b >= 32 && b < 127) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + "\"";
}

// A model, a renderer and an emulated terminal in the state the program
// leaves it in at start.
struct Rig {
  Rig(int columns, int rows, bool utf8_mode) : term(columns, rows), renderer(utf8_mode), utf8(utf8_mode) {
    term.feed(kAutowrapOff);
  }

  std::string render() {
    std::string out;
    renderer.render(screen, out);
    term.feed(out);
    return out;
  }

  void text(std::string_view t) {
    for (const char c : t) screen.put(static_cast<std::uint8_t>(c));
  }

  // Empty when the terminal shows exactly the model; else the first
  // difference, readably.
  std::string mismatch() const {
    for (int y = 0; y < term.rows(); ++y) {
      bool same = true;
      for (int x = 0; x < term.columns() && same; ++x) same = term.cell_char(x, y) == expected_char(screen, x, y, utf8);
      if (same) continue;
      const std::string want = expected_row(screen, y, term.columns(), utf8);
      const std::string got = term.row(y);
      return "row " + std::to_string(y + 1) + " differs\n  model:    [" + want + "]\n  terminal: [" + got +
             "]\nterminal:\n" + term.dump();
    }
    if (const auto wide = term.first_wide_cell())
      return "the character at column " + std::to_string(wide->x + 1) + ", row " + std::to_string(wide->y + 1) +
             " takes " + std::to_string(term.cell_width(wide->x, wide->y)) + " columns";
    const Corner want = screen.cursor();
    const TermPos got = term.cursor();
    if (got.x != want.x || got.y != want.y)
      return "cursor: model at column " + std::to_string(want.x + 1) + ", row " + std::to_string(want.y + 1) +
             "; terminal at column " + std::to_string(got.x + 1) + ", row " + std::to_string(got.y + 1) +
             "\nterminal:\n" + term.dump();
    return {};
  }

  VtermScreen term;
  Renderer renderer;
  Screen screen;
  bool utf8;
};

// Passes when the terminal shows exactly the model, else says where not.
testing::AssertionResult mirrors(const Rig& rig) {
  const std::string diff = rig.mismatch();
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\n" << diff;
}

// Fills every cell of the terminal with junk and leaves its cursor astray;
// with `reset_region`, also drops any scroll region, as some terminals do on
// a resize.
void junk(VtermScreen& term, char fill, bool reset_region = false) {
  std::string bytes = reset_region ? "\x1b[r" : "";
  for (int y = 1; y <= term.rows(); ++y)
    bytes += "\x1b[" + std::to_string(y) + ";1H" + std::string(static_cast<std::size_t>(term.columns()), fill);
  bytes += "\x1b[" + std::to_string(term.rows() / 2) + ";7H";
  term.feed(bytes);
}

// Bytes a renderer may send: text, ESC sequences, and the cursor controls
// CR, LF and BS. Any other control would act on a real terminal.
std::string stray_control(std::string_view out) {
  for (const char c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != 0x1b && b != '\r' && b != '\n' && b != '\b') return escaped(std::string(1, c));
    if (b == 0x7f) return escaped(std::string(1, c));
  }
  return {};
}

// ---------------------------------------------------------------------------
// Random statements

// splitmix64: the same sequence on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool percent(int p) { return below(100) < p; }

 private:
  std::uint64_t state_;
};

// Applies one random operation to the model and says what it was.
std::string random_op(Rng& rng, Screen& s) {
  const int kind = rng.below(100);
  std::string bytes;
  if (kind < 35) {  // a run of text
    const int n = rng.percent(20) ? rng.between(60, 120) : rng.between(1, 12);
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(rng.between(32, 126));
  } else if (kind < 55) {  // line ends and the other controls writing knows
    static constexpr std::string_view kControls[] = {"\r", "\n", "\b", "\a", "\r\n", "\r\n\r\n", "\b\b\b"};
    bytes = kControls[rng.below(std::size(kControls))];
  } else if (kind < 65) {  // any bytes at all
    const int n = rng.between(1, 8);
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(rng.below(256));
  } else if (kind < 78) {
    const int x = rng.percent(15) ? rng.between(-1, 82) : rng.between(1, 80);
    const int y = rng.percent(15) ? rng.between(-1, 27) : rng.between(1, 25);
    s.gotoxy(x, y);
    return "gotoxy(" + std::to_string(x) + "," + std::to_string(y) + ")";
  } else if (kind < 88) {
    s.clrscr();
    return "clrscr";
  } else {
    int x1, y1, x2, y2;
    if (rng.percent(30)) {
      x1 = 1, y1 = 1, x2 = kScreenWidth, y2 = kScreenHeight;
    } else if (rng.percent(30)) {  // full width: the terminal can scroll these itself
      x1 = 1, x2 = kScreenWidth;
      y1 = rng.between(1, kScreenHeight);
      y2 = rng.between(y1, kScreenHeight);
    } else if (rng.percent(15)) {  // often refused
      x1 = rng.between(-1, 82), y1 = rng.between(-1, 27), x2 = rng.between(-1, 82), y2 = rng.between(-1, 27);
    } else {
      x1 = rng.between(1, kScreenWidth);
      x2 = rng.between(x1, kScreenWidth);
      y1 = rng.between(1, kScreenHeight);
      y2 = rng.between(y1, kScreenHeight);
    }
    s.window(x1, y1, x2, y2);
    return "window(" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
           std::to_string(y2) + ")";
  }
  for (const char c : bytes) s.put(static_cast<std::uint8_t>(c));
  return "put " + escaped(bytes);
}

struct Config {
  const char* name;
  bool utf8;
  int columns;
  int rows;
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class RendererVtermRandom : public testing::TestWithParam<Config> {};

TEST_P(RendererVtermRandom, TerminalMirrorsModelAfterEveryStatement) {
  const Config& cfg = GetParam();
  constexpr int kSessions = 30;
  constexpr int kStatements = 200;
  for (int session = 0; session < kSessions; ++session) {
    Rng rng(0x5eed0000u + static_cast<std::uint64_t>(session));
    Rig rig(cfg.columns, cfg.rows, cfg.utf8);
    for (int statement = 0; statement < kStatements; ++statement) {
      std::string ops;
      // Now and then the terminal loses its picture (a resize, a resume).
      if (statement > 0 && rng.percent(2)) {
        const bool reset_region = rng.percent(50);
        junk(rig.term, '#', reset_region);
        rig.renderer.invalidate();
        ops = reset_region ? "junk, region reset, invalidate; " : "junk, invalidate; ";
      }
      const int n = rng.between(1, 5);
      for (int i = 0; i < n; ++i) ops += random_op(rng, rig.screen) + "; ";
      const std::string out = rig.render();
      const std::string where = std::string(cfg.name) + ", session " + std::to_string(session) + ", statement " +
                                std::to_string(statement) + ": " + ops;
      const std::string stray = stray_control(out);
      ASSERT_EQ(stray, "") << where << "\nrender sent a stray control code";
      if (!cfg.utf8) {
        for (const char c : out)
          ASSERT_LT(static_cast<unsigned char>(c), 0x80) << where << "\nnon-ASCII byte from an ASCII renderer";
      }
      ASSERT_TRUE(mirrors(rig)) << where << "\nsent " << escaped(out);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererVtermRandom,
                         testing::Values(Config{"utf8_80x25", true, 80, 25}, Config{"utf8_100x30", true, 100, 30},
                                         Config{"ascii_80x25", false, 80, 25}, Config{"ascii_100x30", false, 100, 30}),
                         [](const testing::TestParamInfo<Config>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Named cases

struct Size {
  int columns;
  int rows;
};
constexpr Size kSizes[] = {{80, 25}, {100, 30}};

std::string size_name(Size s) { return std::to_string(s.columns) + "x" + std::to_string(s.rows); }

TEST(RendererVterm, FirstRenderClearsJunk) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> draw;
  };
  const Case cases[] = {
      {"blank model", [](Screen&) {}},
      {"text and a moved cursor",
       [](Screen& s) {
         s.gotoxy(5, 7);
         for (const char c : std::string_view("This program")) s.put(static_cast<std::uint8_t>(c));
         s.gotoxy(1, 20);
       }},
      {"text in the last column and row",
       [](Screen& s) {
         s.gotoxy(80, 24);
         s.put('x');
         s.gotoxy(79, 25);
         s.put('y');
       }},
  };
  for (const Size size : kSizes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(size_name(size) + ", " + c.name);
      Rig rig(size.columns, size.rows, true);
      junk(rig.term, 'J');
      c.draw(rig.screen);
      rig.render();
      EXPECT_TRUE(mirrors(rig));
    }
  }
}

TEST(RendererVterm, RenderAfterInvalidateRepaintsALostPicture) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(size_name(size));
    Rig rig(size.columns, size.rows, true);
    rig.screen.gotoxy(10, 10);
    rig.text("1.  Make a new file");
    rig.screen.gotoxy(1, 20);
    rig.render();
    ASSERT_TRUE(mirrors(rig));
    junk(rig.term, 'L');
    rig.renderer.invalidate();
    rig.render();
    EXPECT_TRUE(mirrors(rig));
  }
}

TEST(RendererVterm, NothingChangedSendsNothing) {
  Rig rig(80, 25, true);
  rig.text("Enter filename: ");
  rig.render();
  EXPECT_EQ(rig.render(), "");
  EXPECT_TRUE(mirrors(rig));
}

TEST(RendererVterm, ReleaseLeavesPictureAndCursorAndTheWholeTerminalScrolling) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(size_name(size));
    Rig rig(size.columns, size.rows, true);
    // A scrolling window of rows 3 to 10 that the terminal may repeat with a
    // scroll region of its own.
    rig.screen.window(1, 3, 80, 10);
    for (int i = 1; i <= 8; ++i) rig.text("\r\nline " + std::to_string(i));
    rig.render();
    rig.text("\r\nline 9");
    rig.render();
    ASSERT_TRUE(mirrors(rig));
    // The back end's restore sends the region's undo, and tells the renderer.
    const std::string out(Renderer::kRegionReset);
    rig.renderer.release();
    rig.term.feed(out);
    ASSERT_TRUE(mirrors(rig)) << "release sent " << escaped(out);
    // A line feed on the terminal's last row now scrolls all of it.
    const std::string row4 = rig.term.row(3);
    rig.term.feed("\x1b[" + std::to_string(size.rows) + ";1H\n");
    EXPECT_EQ(rig.term.row(2), row4);
  }
}

// What the terminal shows for the control bytes, written out by hand: the
// mirror checks above take their expectation from the very table the
// renderer uses, so they cannot see a wrong picture in it.
TEST(RendererVterm, ControlBytesShowThePcPicturesOrAQuestionMark) {
  struct Case {
    bool utf8;
    std::string_view shown;
  };
  const Case cases[] = {
      {true, "☺☻♥♦♣♠○♂♀♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"},
      {false, "????????????????????????????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 ? "utf8" : "ascii");
    Rig rig(80, 25, c.utf8);
    rig.screen.gotoxy(1, 5);
    // The bell, BS, LF and CR act when written and never reach a cell.
    for (int byte = 1; byte < 32; ++byte) {
      if (byte != 7 && byte != 8 && byte != 10 && byte != 13) rig.screen.put(static_cast<std::uint8_t>(byte));
    }
    rig.screen.put(127);
    rig.render();
    EXPECT_EQ(rig.term.row(4), c.shown) << rig.term.dump();
  }
}

TEST(RendererVterm, EchoOfOneTypedKeyIsJustItsGlyph) {
  struct Case {
    bool utf8;
    std::string_view before;  // already on row 1, cursor behind it
    std::uint8_t key;
    std::string_view sent;
  };
  const Case cases[] = {
      {true, "Enter filename: ", 'a', "a"},
      {true, "Enter filename: ab", 'Z', "Z"},
      {true, "Entry number 1: ", '7', "7"},
      {true, "Enter filename: my", ' ', " "},
      {true, "Enter filename: caf", 0x82, "\xc3\xa9"},  // é
      {false, "Enter filename: ", 'a', "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8 ? "utf8, " : "ascii, ") + escaped(c.before) + " + " +
                 escaped(std::string(1, static_cast<char>(c.key))));
    Rig rig(80, 25, c.utf8);
    rig.text(c.before);
    rig.render();
    rig.screen.put(c.key);
    EXPECT_EQ(rig.render(), c.sent);
    EXPECT_TRUE(mirrors(rig));
  }
}

TEST(RendererVterm, WriteIntoColumn80ThenMoreOutput) {
  using Step = std::function<void(Rig&)>;
  auto text = [](const std::string& t) { return Step([t](Rig& r) { r.text(t); }); };
  auto at = [](int x, int y, const std::string& t) {
    return Step([=](Rig& r) {
      r.screen.gotoxy(x, y);
      r.text(t);
    });
  };
  auto fill = Step([](Rig& r) {
    for (int y = 1; y <= 24; ++y) {
      r.screen.gotoxy(1, y);
      r.text("row " + std::to_string(y));
    }
  });
  struct Case {
    const char* name;
    std::vector<Step> steps;  // rendered after each
  };
  const std::vector<Case> cases = {
      {"one character, then text", {at(80, 5, "X"), text("more")}},
      {"one character, then a line end", {at(80, 5, "X"), text("\r\n"), text("next")}},
      {"one character, then backspace", {at(80, 5, "X"), text("\b"), text("Y")}},
      {"a full row, then a line end", {at(1, 3, std::string(80, 'a')), text("\r\n"), text("after")}},
      {"a full row and a line end at once", {at(1, 3, std::string(80, 'b') + "\r\nafter")}},
      {"two full rows", {at(1, 8, std::string(160, 'c')), text("d")}},
      {"the last cell scrolls the screen", {fill, at(80, 25, "X"), text("more")}},
      {"column 80 of a window",
       {Step([](Rig& r) { r.screen.window(41, 5, 80, 10); }), at(40, 6, "X"), text("more"), at(40, 6, "Z\r\n")}},
      {"column 80 of the window's bottom row",
       {Step([](Rig& r) { r.screen.window(41, 5, 80, 10); }), fill, at(40, 6, "X"), text("more")}},
  };
  for (const Size size : kSizes) {
    for (const Case& c : cases) {
      Rig rig(size.columns, size.rows, true);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(size_name(size) + ", " + c.name + ", step " + std::to_string(i + 1));
        c.steps[i](rig);
        rig.render();
        ASSERT_TRUE(mirrors(rig));
      }
    }
  }
}

}  // namespace
