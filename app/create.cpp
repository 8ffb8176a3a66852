#include "console.h"
#include "program_state.h"
#include "runtime.h"
#include "workflows.h"

void CREATE() {
  F.bind(FILENAME.view());
  F.create();  // an existing file is emptied now, before the first word
  IOCHECK();
  HOWMANY = 0;
  YES = true;
  while (YES) {
    CLRSCR();
    HOWMANY = HOWMANY + 1;
    OUTPUT.write("Entry number ", HOWMANY, ": ");
    IOCHECK();
    INPUT.readln(AR1[HOWMANY]);
    IOCHECK();
    OUTPUT.writeln();
    IOCHECK();
    OUTPUT.write("Do you want to enter any more? ");
    IOCHECK();
    CH = read_yes_no();
    // The table is full after its last word: a Y then ends the input like an N.
    if (CH == 'N' || HOWMANY == kMostEntries) YES = false;
  }
  for (I = 1; I <= HOWMANY; I = I + 1) {
    F.write_line(AR1[static_cast<int>(I)].view());
    IOCHECK();
  }
  F.close();
  IOCHECK();
}
