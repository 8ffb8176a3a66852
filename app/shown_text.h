#pragma once
// Text from outside (an argument, a word) as one line of text on standard
// error: a control byte can neither reach the terminal as a code nor split
// the line.

#include <string>
#include <string_view>

// `text` with each control byte written out: ESC as \e, LF as \n, the
// others (and DEL) as \xNN; a backslash as \\, so every escape reads one
// way. Other bytes stay as they are.
std::string shown_as_text(std::string_view text);
