#include <cstdint>
#include <string_view>

#include "console.h"
#include "program_state.h"
#include "runtime.h"
#include "workflows.h"

namespace {

struct MenuLine {
  int column;
  int row;
  std::string_view text;
};

constexpr MenuLine kMenu[] = {
    {5, 7, "This program allows you to extend the vocabulary of LEXORIAN"},
    {10, 10, "1.  Make a new file"},
    {10, 12, "2.  Add to an existing file"},
    {10, 14, "3.  Display the contents of a file"},
    {10, 16, "4.  Quit"},
    {5, 19, "Enter the number of your choice."},
};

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
    do {
      CH = READKEY();
    } while (CH < '1' || CH > '4');
    switch (CH) {
      case '1':
        ASKNAME();
        CREATE();
        break;
      case '2':
        ASKNAME();
        ADD();
        break;
      case '3':
        ASKNAME();
        DISPLAY();
        break;
      default:
        program_end(0);  // Quit: the menu stays on the screen
    }
  }
}

void ASKNAME() {
  CLRSCR();
  OUTPUT.write("Enter filename: ");
  IOCHECK();
  INPUT.readln(FILENAME);
  IOCHECK();
  FILENAME.append(".dat");
}
