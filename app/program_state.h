#pragma once
// The program's state: every variable the menu and the workflows share,
// living for the whole run. Nothing is reset between passes of the menu;
// each workflow sets what it reads before reading it.

#include <array>
#include <cstdint>

#include "program_limits.h"
#include "short_string.h"
#include "text_file.h"

// A table indexed from Low to High, as the program counts its entries.
template <class T, int Low, int High>
class IndexedTable {
 public:
  T& operator[](int i) { return items_.at(static_cast<std::size_t>(i - Low)); }

 private:
  std::array<T, High - Low + 1> items_{};
};

extern TextFile F;                           // the one word file
extern std::uint8_t NY;                      // the upper-cased answer to the add question
extern std::uint8_t YN;                      // the key that ended the last page pause
extern std::uint8_t CH;                      // the menu choice; the answer on the entry screen
extern std::int64_t I;                       // rows written by the display; table index while a file is written
extern std::int64_t J;                       // lines in the word file
extern std::int16_t HOWMANY;                 // number of the current entry
extern ShortString<kStringLength> FILENAME;  // the typed name followed by ".dat"
extern ShortString<kStringLength> WO;        // a line read from the word file
extern ShortString<kStringLength> WOR;       // the word typed on the add screen
extern IndexedTable<ShortString<kWordLength>, 1, kMostEntries> AR1;  // the words of a new word file
extern bool YES;                                                     // another entry is wanted
