#pragma once
// Text from outside the screen (an argument, a line of standard input) as
// the PC characters that typing it would give, and PC characters as the
// screen shows them: the command-line forms read and write what the
// screen's line input and display would.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Puts into `pc` the PC characters that typing `text` gives: on a UTF-8
// locale each character is decoded and mapped to code page 437, otherwise
// each byte is a character. A control character (below 32, or 127) cannot
// be typed at all. Gives why `text` cannot be typed (the end of a sentence
// that starts with what holds it, as "holds ..." or "is not ..."), or
// nothing when it can.
std::optional<std::string> to_pc_text(std::string_view text, bool utf8, std::string& pc);

// The longest that put_as_shown makes of `count` PC characters.
constexpr std::size_t longest_shown(std::size_t count) { return count * 4; }

// Writes `pc` to `to` as the screen shows it and gives the end: on UTF-8
// each byte as its glyph (32-126 as themselves, the control bytes as the
// PC's pictures, 128-255 as their Unicode characters); otherwise the bytes
// unchanged. `to` must have room for longest_shown(pc.size()) bytes.
char* put_as_shown(std::string_view pc, bool utf8, char* to);
