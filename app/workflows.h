#pragma once
// The main menu and what it runs. None takes arguments or gives a result:
// they work on the program state.

#include <cstdint>

// The main menu; ends the program from within, never returns.
[[noreturn]] void START();
// The file-name prompt: sets FILENAME.
void ASKNAME();
// Make a new word file.
void CREATE();
// Add words to the end of an existing word file.
void ADD();
// Show a word file page by page.
void DISPLAY();

// Reads single keys until one is Y or N in either case; gives it upper-cased.
// A key delivered as two codes is two keys: its zero is never an answer.
std::uint8_t read_yes_no();
