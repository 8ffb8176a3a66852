// Counts the bytes lexvocab's console sends a terminal for four steps, side
// by side with a curses program doing the same and with hand-minimal
// ECMA-48: (a) clear and draw the menu, (b) echo one typed key, (c) a
// double-spaced listing of 30 words in a 24-row window, which scrolls,
// (d) the end. Everything runs on a real 80x25 pty.

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bytes_steps.h"
#include "console.h"
#include "tty_device.h"

namespace {

// The same steps written out by hand with the fewest bytes, for a program
// that, like lexvocab, runs with autowrap off and leaves the cursor in place.
Steps hand_minimal() {
  std::string menu = "\x1b[2J";
  for (const MenuLine& line : kMenu)
    menu += "\x1b[" + std::to_string(line.row) + ";" + std::to_string(line.column) + "H" + std::string(line.text);
  menu += "\r\n";
  std::string listing = "\x1b[1;24r";  // the region, once (the cursor is home after the clear)
  for (const std::string& w : words()) listing += w + "\r\n\n";
  const std::string end = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[?7h";
  return {menu.size(), 1, listing.size(), end.size()};
}

Steps lexvocab_console() {
  Pty pty;
  TtyDevice terminal(pty.slave, pty.slave, true);
  terminal.start();
  ASSIGNCRT(terminal);
  const std::size_t start = pty.drain();

  WINDOW(1, 1, 80, 25);
  CLRSCR();
  for (const MenuLine& line : kMenu) {
    GOTOXY(line.column, line.row);
    OUTPUT.writeln(line.text);
  }
  const std::size_t menu = pty.drain() + start;

  // One key, echoed by the line input before it waits for the next.
  ShortString<255> line;
  std::size_t echo = 0;
  pty.type("a");
  std::thread enter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    echo = pty.drain();
    pty.type("\r");
  });
  INPUT.readln(line);
  enter.join();

  WINDOW(1, 1, 80, 24);
  CLRSCR();
  OUTPUT.write("");
  pty.drain();
  for (const std::string& w : words()) {
    OUTPUT.writeln(w);
    OUTPUT.writeln();
  }
  const std::size_t listing = pty.drain();

  close_console();
  return {menu, echo, listing, pty.drain()};
}

void row(const char* name, const Steps& s, const Steps& floor) {
  std::printf("%-18s %6zu %6zu %8zu %6zu %7zu   %.2fx\n", name, s.menu, s.echo, s.listing, s.end, s.total(),
              static_cast<double>(s.total()) / static_cast<double>(floor.total()));
}

}  // namespace

int main() {
  const Steps floor = hand_minimal();
  const Steps ours = lexvocab_console();
  const Steps curses = curses_program();
  std::printf("%-18s %6s %6s %8s %6s %7s   %s\n", "bytes", "menu", "echo", "listing", "end", "total", "vs minimal");
  row("hand-minimal", floor, floor);
  row("lexvocab", ours, floor);
  row("curses", curses, floor);
  auto within = [](std::size_t v, std::size_t f) { return static_cast<double>(v) <= 1.1 * static_cast<double>(f); };
  const bool met = within(ours.menu, floor.menu) && ours.echo == 1 && within(ours.listing, floor.listing) &&
                   within(ours.end, floor.end) && within(ours.total(), floor.total());
  std::printf("goal (each step and the total at most 1.1x minimal, echo 1 byte): %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
