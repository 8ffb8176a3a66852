// The curses side of the terminal-bytes benchmark, in its own file: curses
// claims names such as WINDOW for itself.

#include <curses.h>

#include <cstdio>

#include "bytes_steps.h"

Steps curses_program() {
  Pty pty;
  FILE* out = fdopen(dup(pty.slave), "w");
  FILE* in = fdopen(dup(pty.slave), "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  set_term(screen);
  raw();
  noecho();
  refresh();
  const std::size_t start = pty.drain();

  clear();
  for (const MenuLine& line : kMenu) mvaddstr(line.row - 1, line.column - 1, std::string(line.text).c_str());
  move(19, 0);
  refresh();
  const std::size_t menu = pty.drain() + start;

  addch('a');
  refresh();
  const std::size_t echo = pty.drain();
  move(0, 0);

  clear();
  setscrreg(0, 23);
  scrollok(stdscr, TRUE);
  refresh();
  pty.drain();
  for (const std::string& w : words()) {
    addstr(w.c_str());
    addch('\n');
    refresh();
    addch('\n');
    refresh();
  }
  const std::size_t listing = pty.drain();

  endwin();
  fflush(out);
  const std::size_t end = pty.drain();
  delscreen(screen);
  fclose(out);
  fclose(in);
  return {menu, echo, listing, end};
}

