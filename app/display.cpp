/*
 * Pages through the word file and waits for Enter at its end.
 */
#include "console.h"
#include "program_state.h"
#include "runtime.h"
#include "workflows.h"

void DISPLAY() {
  F.bind(FILENAME.view());
  F.open_read();
  IOCHECK();
  I = 0;
  CLRSCR();
  GOTOXY(10, 25);
  OUTPUT.write("Press <RETURN> to continue");
  IOCHECK();
  WINDOW(1, 1, 80, 24);  // row 25 keeps the reminder through clears and scrolls
  for (;;) {
    const bool at_end = F.at_eof();
    IOCHECK();
    if (at_end) break;
    I = I + 1;
    F.read_line(WO);
    IOCHECK();
    OUTPUT.writeln(WO);
    IOCHECK();
    OUTPUT.writeln();
    IOCHECK();
    I = I + 1;
    // Each word adds 2 to I, its own row and the blank one, so the pause comes at 22, after the
    // eleventh word.
    if (I % kRowsPerPage == 0) {
      YN = READKEY();
      CLRSCR();
    }
  }
  F.close();
  IOCHECK();
  INPUT.readln();
  IOCHECK();
}
