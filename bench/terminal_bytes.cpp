// Counts the bytes and the write(2) calls that lexvocab's console sends a
// terminal for four steps, side by side with a curses program doing the
// same and with hand-minimal ECMA-48: (a) clear and draw the menu, then
// wait for a key, (b) echo one typed key, (c) a double-spaced listing of a
// 30-word file in a 24-row window, which scrolls, read a 128-byte block at
// a time as the display reads, (d) the end. Everything runs on a real 80x25
// pty; the writes are the kernel's own count for the program's thread.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bytes_steps.h"
#include "console.h"
#include "file_calls.h"
#include "terminal.h"
#include "text_file.h"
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
  const std::string end =
      "\x1b"
      "7"
      "\x1b[r"
      "\x1b"
      "8"
      "\x1b[?7h";
  return {menu.size(), 1, listing.size(), end.size()};
}

// The word file's reads, counted.
std::size_t blocks_read = 0;
ssize_t counted_read(int fd, void* buffer, size_t count) {
  ++blocks_read;
  return ::read(fd, buffer, count);
}
const FileCalls& counting_calls() {
  static FileCalls calls = [] {
    FileCalls c = posix_file_calls();
    c.read = counted_read;
    return c;
  }();
  return calls;
}

// Runs `step`, which waits for a key, while the terminal's side gives it
// time to show its screen, takes what arrived and then types `keys`.
template <class Step>
std::size_t answered(const Pty& pty, const char* keys, Step step) {
  std::size_t arrived = 0;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    arrived = pty.drain();
    pty.type(keys);
  });
  step();
  typist.join();
  return arrived;
}

Run lexvocab_console(const std::string& word_file) {
  Run run{};
  Pty pty;
  const std::size_t session = writes_made();
  TtyDevice terminal(pty.slave, pty.slave, true);
  terminal.start();
  ASSIGNCRT(terminal);
  const std::size_t start = pty.drain();

  std::size_t writes = writes_made();
  WINDOW(1, 1, 80, 25);
  CLRSCR();
  for (const MenuLine& line : kMenu) {
    GOTOXY(line.column, line.row);
    OUTPUT.writeln(line.text);
  }
  run.bytes.menu = answered(pty, "1", [] { READKEY(); }) + start;
  run.writes.menu = writes_made() - writes;

  // One key, echoed by the line input before it waits for the next.
  ShortString<255> line;
  pty.type("a");
  writes = writes_made();
  run.bytes.echo = answered(pty, "\r", [&] { INPUT.readln(line); });
  run.writes.echo = writes_made() - writes;

  // The display's loop without its page pauses, so the window scrolls.
  // With the console's file-step hooks, as the program's own word file, so
  // that each block read shows what was written before it.
  TextFile file(counting_calls(), terminal_file_steps());
  file.bind(word_file);
  file.open_read();
  WINDOW(1, 1, 80, 24);
  CLRSCR();
  OUTPUT.write("");
  (void)file.at_eof();  // the first block; the clear is on the terminal by now
  pty.drain();
  blocks_read = 0;
  writes = writes_made();
  ShortString<255> word;
  while (!file.at_eof()) {
    file.read_line(word);
    OUTPUT.writeln(word);
    OUTPUT.writeln();
  }
  file.close();
  run.bytes.listing = pty.drain();
  run.writes.listing = writes_made() - writes;
  run.listing_blocks = blocks_read;

  writes = writes_made();
  close_console();
  run.bytes.end = pty.drain();
  run.writes.end = writes_made() - writes;
  run.session_writes = writes_made() - session;
  return run;
}

void row(const char* name, const Steps& s, const Steps& floor) {
  std::printf("%-18s %6zu %6zu %8zu %6zu %7zu   %.2fx\n", name, s.menu, s.echo, s.listing, s.end, s.total(),
              static_cast<double>(s.total()) / static_cast<double>(floor.total()));
}

void writes_row(const char* name, const Run& r) {
  std::printf("%-18s %6zu %6zu %8zu %6zu %7zu   (listing read %zu blocks)\n", name, r.writes.menu, r.writes.echo,
              r.writes.listing, r.writes.end, r.session_writes, r.listing_blocks);
}

}  // namespace

int main() {
  const std::string word_file = write_word_file();
  const Steps floor = hand_minimal();
  const Run ours = lexvocab_console(word_file);
  const Run curses = curses_program(word_file);
  std::remove(word_file.c_str());

  std::printf("%-18s %6s %6s %8s %6s %7s   %s\n", "bytes", "menu", "echo", "listing", "end", "total", "vs minimal");
  row("hand-minimal", floor, floor);
  row("lexvocab", ours.bytes, floor);
  row("curses", curses.bytes, floor);
  auto within = [](std::size_t v, std::size_t f) { return static_cast<double>(v) <= 1.1 * static_cast<double>(f); };
  const Steps& b = ours.bytes;
  const bool bytes_met = within(b.menu, floor.menu) && b.echo == 1 && within(b.listing, floor.listing) &&
                         within(b.end, floor.end) && within(b.total(), floor.total());
  std::printf("goal (each step and the total at most 1.1x minimal, echo 1 byte): %s\n", bytes_met ? "met" : "MISSED");

  std::printf("\n%-18s %6s %6s %8s %6s %7s\n", "write(2) calls", "menu", "echo", "listing", "end", "session");
  writes_row("lexvocab", ours);
  writes_row("curses", curses);
  const Steps& w = ours.writes;
  const bool writes_met = w.menu == 1 && w.echo == 1 && w.listing <= 1 + ours.listing_blocks &&
                          ours.session_writes <= curses.session_writes;
  std::printf("goal (menu 1, echo 1, listing at most 1 plus one per block read, session no more than curses): %s\n",
              writes_met ? "met" : "MISSED");
  return bytes_met && writes_met ? 0 : 1;
}
