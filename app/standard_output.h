#pragma once
// Standard output for the answers and the forms that write text: written
// in large blocks, and a failure to write it is a failure of the program.

#include <string>
#include <string_view>

// Writes `text` and gives 0; when standard output cannot take it (a closed
// descriptor, a full disk), a line on standard error and 1.
int print(std::string_view text);

// Text that goes out once `pending` is large, and at the end: a failure
// ends the program with 1, after the line on standard error.
void put_out(std::string& pending);
void flush_out(std::string& pending);
