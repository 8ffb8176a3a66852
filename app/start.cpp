/*
 * Draws the menu from kMenu, waits for a key the table lists and runs its entry, then draws again
 * when that returns. The name prompt and the yes-or-no reading that workflows use are here too.
 */
#include <cstdint>

#include "console.h"
#include "menu.h"
#include "program_state.h"
#include "runtime.h"
#include "workflows.h"

namespace {

std::uint8_t upcase(std::uint8_t key) { return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; }

}  // namespace

std::uint8_t read_yes_no() {
  std::uint8_t answer;
  do {
    answer = upcase(READKEY());
  } while (answer != 'Y' && answer != 'N');
  return answer;
}

void START() {
  for (;;) {
    WINDOW(1, 1, 80, 25);  // the display leaves rows 1 to 24 behind
    CLRSCR();
    for (const MenuLine& line : kMenu) {
      GOTOXY(line.column, line.row);
      OUTPUT.writeln(line.text);
      IOCHECK();
    }
    const MenuLine* choice = nullptr;
    do {
      CH = READKEY();
      choice = menu_choice(CH);
    } while (choice == nullptr);
    choice->run();
  }
}

void ASKNAME() {
  CLRSCR();
  OUTPUT.write("Enter filename: ");
  IOCHECK();
  INPUT.readln(FILENAME);
  IOCHECK();
  // Typing words gives words.dat, the name a workflow then binds F to.
  FILENAME.append(".dat");
}
