/* The floor for the start-up benchmark: writes the 80x25 menu with one
   write(2), as hand-minimal ECMA-48, and waits for a key. */
#include <unistd.h>

static const char menu[] =
    "\x1b[2J"
    "\x1b[7;5HThis program allows you to extend the vocabulary of LEXORIAN"
    "\x1b[10;10H1.  Make a new file"
    "\x1b[12;10H2.  Add to an existing file"
    "\x1b[14;10H3.  Display the contents of a file"
    "\x1b[16;10H4.  Quit"
    "\x1b[19;5HEnter the number of your choice.\r\n";

int main(void) {
  char key;
  if (write(1, menu, sizeof menu - 1) < 0) return 1;
  return read(0, &key, 1) < 0;
}
