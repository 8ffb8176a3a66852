#include "program_state.h"

#include "terminal.h"

// Declared in this order on purpose: it is the program's own. The word file
// shows the screen and attends to keys and signals through the console.
TextFile F(posix_file_calls(), terminal_file_steps());
std::uint8_t NY = 0;
std::uint8_t YN = 0;
std::uint8_t CH = 0;
// The counters are wider than the 16 bits they once had, so that neither
// the line count nor the row count runs past its range on a long file.
std::int64_t I = 0;
std::int64_t J = 0;
std::int16_t HOWMANY = 0;
ShortString<kStringLength> FILENAME;
ShortString<kStringLength> WO;
ShortString<kStringLength> WOR;
IndexedTable<ShortString<kWordLength>, 1, kMostEntries> AR1;
bool YES = false;
