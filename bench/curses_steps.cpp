// The curses side of the terminal-bytes benchmark, in its own file: curses
// claims names such as WINDOW for itself. It refreshes where lexvocab must
// have its screen on the terminal: before each wait for a key and before
// each block read of the word file.

#include <curses.h>

#include <cstdio>

#include "bytes_steps.h"

Run curses_program(const std::string& word_file) {
  Run run{};
  Pty pty;
  const std::size_t session = writes_made();
  FILE* out = fdopen(dup(pty.slave), "w");
  FILE* in = fdopen(dup(pty.slave), "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  set_term(screen);
  raw();
  noecho();
  refresh();
  const std::size_t start = pty.drain();

  std::size_t writes = writes_made();
  clear();
  for (const MenuLine& line : kMenu) mvaddstr(line.row - 1, line.column - 1, std::string(line.text).c_str());
  move(19, 0);
  refresh();
  run.bytes.menu = pty.drain() + start;
  run.writes.menu = writes_made() - writes;

  writes = writes_made();
  addch('a');
  refresh();
  run.bytes.echo = pty.drain();
  run.writes.echo = writes_made() - writes;
  move(0, 0);

  const int fd = open(word_file.c_str(), O_RDONLY);
  clear();
  setscrreg(0, 23);
  scrollok(stdscr, TRUE);
  refresh();
  char block[kBlock];
  ssize_t got = read(fd, block, sizeof block);
  pty.drain();
  writes = writes_made();
  std::string line;
  while (got > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        addstr(line.c_str());
        addstr("\n\n");
        line.clear();
      } else if (block[i] != '\r') {
        line += block[i];
      }
    }
    refresh();
    got = read(fd, block, sizeof block);
    ++run.listing_blocks;
  }
  close(fd);
  run.bytes.listing = pty.drain();
  run.writes.listing = writes_made() - writes;

  writes = writes_made();
  endwin();
  fflush(out);
  run.bytes.end = pty.drain();
  run.writes.end = writes_made() - writes;
  run.session_writes = writes_made() - session;
  delscreen(screen);
  fclose(out);
  fclose(in);
  return run;
}
