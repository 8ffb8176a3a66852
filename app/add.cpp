#include <algorithm>

#include "console.h"
#include "program_state.h"
#include "runtime.h"
#include "workflows.h"

void ADD() {
  for (;;) {
    CLRSCR();  // before the file is touched, so the name prompt is gone at once
    F.bind(FILENAME.view());
    F.open_read();
    IOCHECK();
    J = 0;
    for (;;) {
      const bool at_end = F.at_eof();
      IOCHECK();
      if (at_end) break;
      J = J + 1;
      F.read_line(WO);
      IOCHECK();
    }
    F.close();
    IOCHECK();
    F.open_append();
    IOCHECK();
    // A file past its room says 0 rather than a negative room.
    OUTPUT.writeln("There is room for ", std::max<std::int64_t>(kRoom - J, 0), " more entries.");
    IOCHECK();
    OUTPUT.writeln("Do you wish to enter another word?");
    IOCHECK();
    NY = read_yes_no();
    if (NY == 'N') {
      F.close();
      IOCHECK();
      return;
    }
    OUTPUT.write("Enter a word: ");
    IOCHECK();
    INPUT.readln(WOR);
    IOCHECK();
    F.write_line(WOR.view());
    IOCHECK();
    F.close();  // the word is in the file before the next pass
    IOCHECK();
  }
}
