#pragma once
// The main menu as one table: each row is a text START writes at its place
// and, for a choice, the key that picks it and what that key runs. A new
// choice is one more row; the key loop takes exactly the keys listed here.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runtime.h"
#include "workflows.h"

struct MenuLine {
  int column;
  int row;
  std::string_view text;
  std::uint8_t key = 0;     // the key that picks this line; 0 for a plain text
  void (*run)() = nullptr;  // what the key runs
};

// clang-format off: one row a line, as the screen shows them
inline constexpr MenuLine kMenu[] = {
    {5, 7, "This program allows you to extend the vocabulary of LEXORIAN"},
    {10, 10, "1.  Make a new file", '1',
     [] {
       ASKNAME();
       CREATE();
     }},
    {10, 12, "2.  Add to an existing file", '2',
     [] {
       ASKNAME();
       ADD();
     }},
    {10, 14, "3.  Display the contents of a file", '3',
     [] {
       ASKNAME();
       DISPLAY();
     }},
    {10, 16, "4.  Quit", '4', [] { program_end(0); }},  // the menu stays on the screen
    {5, 19, "Enter the number of your choice."},
};
// clang-format on

// The line `key` picks, or null when it picks none; a zero (the first code
// of a two-code key) picks nothing.
constexpr const MenuLine* menu_choice(std::uint8_t key) {
  if (key == 0) return nullptr;
  for (const MenuLine& line : kMenu)
    if (line.key == key) return &line;
  return nullptr;
}

// A choice shows its own key: "4.  Quit" is picked by '4'.
consteval bool choices_show_their_keys() {
  return std::ranges::all_of(kMenu, [](const MenuLine& line) {
    return line.key == 0 || (!line.text.empty() && static_cast<std::uint8_t>(line.text[0]) == line.key);
  });
}
static_assert(choices_show_their_keys());
