/* The curses peer of a screen session, for its peak memory: the menu, a
   word file shown a screenful at a time (read in 128-byte blocks, a key
   after each screenful), then keys until '4'.

     curses_session FILE */
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

static void menu(void) {
  clear();
  mvaddstr(6, 4, "This program allows you to extend the vocabulary of LEXORIAN");
  mvaddstr(9, 9, "1.  Make a new file");
  mvaddstr(11, 9, "2.  Add to an existing file");
  mvaddstr(13, 9, "3.  Display the contents of a file");
  mvaddstr(15, 9, "4.  Quit");
  mvaddstr(18, 4, "Enter the number of your choice.");
  refresh();
}

static void show(const char* name) {
  const int fd = open(name, O_RDONLY);
  char block[128];
  ssize_t got;
  int lines = 0;
  clear();
  scrollok(stdscr, TRUE);
  while (fd >= 0 && (got = read(fd, block, sizeof block)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        addch('\n');
        if (++lines % 22 == 0) {
          refresh();
          getch();
        }
      } else if (block[i] != '\r') {
        addch((unsigned char)block[i]);
      }
    }
  }
  if (fd >= 0) close(fd);
  refresh();
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  initscr();
  raw();
  noecho();
  menu();
  int key;
  while ((key = getch()) != '\r' && key != '\n') {
  }
  show(argv[1]);
  while (getch() != '4') {
  }
  endwin();
  return 0;
}
