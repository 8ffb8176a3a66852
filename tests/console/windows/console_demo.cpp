// A small Windows program on the console device alone, for the test that
// drives it under wine on a pseudo-terminal (wine_console_e2e.cpp): a
// menu-like screen with box glyphs, an umlaut and a colour; each key it
// reads is added to row 20 as C<code> (a character), E<code> (a key
// without one) or B (the break); q gives the console back and ends with 0.

#include <windows.h>

#include <cstdio>
#include <string>

#include "ctrl_events.h"
#include "screen.h"
#include "windows_device.h"

namespace {

void put_text(Screen& screen, const std::string& text) {
  for (const char c : text) screen.put(static_cast<std::uint8_t>(c));
}

// A row of the box: its inner 30 columns between two double bars.
std::string box_row(std::string text) {
  text.resize(30, ' ');
  return "\xBA" + text + "\xBA";
}

void draw_menu(Screen& screen) {
  screen.clrscr();
  screen.gotoxy(20, 3);
  put_text(screen, "\xC9" + std::string(30, '\xCD') + "\xBB");  // the box's top: ╔═...═╗
  screen.gotoxy(20, 4);
  put_text(screen, box_row(" 1. Make a new word file"));
  screen.gotoxy(20, 5);
  put_text(screen, box_row(" 2. W\x94rter hinzuf\x81gen"));  // Wörter hinzufügen
  screen.gotoxy(20, 6);
  put_text(screen, "\xC8" + std::string(30, '\xCD') + "\xBC");
  screen.TEXTATTR = 0x1E;  // yellow on blue
  screen.gotoxy(20, 8);
  put_text(screen, "Choose 1 to 4");
  screen.TEXTATTR = kTerminalDefaultAttr;
  screen.gotoxy(1, 20);
  put_text(screen, "Keys:");
  screen.gotoxy(1, 25);
  put_text(screen, "bottom row");
  screen.gotoxy(80, 24);
  put_text(screen, "|");  // the last column, with no wrap of the console's own
  screen.gotoxy(34, 8);
}

}  // namespace

int main() {
  // Ctrl-C and Ctrl-Break come to the break key as the program's runner
  // has them come (console_entry.cpp).
  ctrl_break_event();
  SetConsoleCtrlHandler(on_console_ctrl, TRUE);
  WindowsConsoleDevice device(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  if (!device.start()) {
    std::fprintf(stderr, "console_demo: no console\n");
    return 2;
  }
  Screen screen;
  draw_menu(screen);
  std::string typed;
  KeyQueue keys;
  for (;;) {
    device.show(screen);
    device.collect_keys(keys, true);
    while (const auto key = keys.pop()) {
      if (key->kind == Key::Kind::Char && key->code == 'q') {
        device.restore();
        device.write_after_restore("\r\nbye\r\n");
        return 0;
      }
      typed += key->kind == Key::Kind::Break ? "B" : (key->kind == Key::Kind::Char ? "C" : "E");
      if (key->kind != Key::Kind::Break) typed += std::to_string(key->code);
      typed += ' ';
    }
    screen.gotoxy(7, 20);
    put_text(screen, typed);
    screen.gotoxy(34, 8);
  }
}
