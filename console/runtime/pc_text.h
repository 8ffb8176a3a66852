#pragma once
// Text between the PC characters of the screen and the text outside it:
// what typing a text gives (the command-line forms take an argument or a
// line of standard input as the screen's line input would), how the screen
// shows PC characters (the terminal's cells and --list alike), and text
// from outside made safe for one line on standard error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The longest line the console's line input takes, 128 bytes with its line
// end; so also the longest word that Add, on the screen or not, writes.
inline constexpr std::size_t kLongestInputLine = 126;

// Puts into `pc` the PC characters that typing `text` gives: on a UTF-8
// locale each character is decoded and mapped to code page 437, otherwise
// each byte is a character. A control character (below 32, or 127) cannot
// be typed at all. Gives why `text` cannot be typed (the end of a sentence
// that starts with what holds it, as "holds ..." or "is not ..."; a
// character that shows nothing is named, never written), or nothing when
// it can; then `pc` holds the characters before the one at fault. `first_byte` is where `text` starts in the text it
// is a part of (a long line of standard input comes in parts), so that a
// byte is named by its place in the whole.
std::optional<std::string> to_pc_text(std::string_view text, bool utf8, std::string& pc, std::size_t first_byte = 0);

// The short name of a character that shows nothing or acts rather than
// being seen ("TAB", "LF", "ESC", "DEL", "NEL", "RLO", "BOM"), or null for
// one that is seen.
const char* character_name(char32_t ch);

// The UTF-8 bytes of the glyph the screen shows for the PC character `pc`:
// 0 as a blank, 1-31 and 127 as the PC's pictures, 32-126 as themselves,
// 128-255 as their Unicode characters.
std::string_view shown_glyph(std::uint8_t pc);

// The longest that put_as_shown makes of `count` PC characters.
constexpr std::size_t longest_shown(std::size_t count) { return count * 4; }

// Writes `pc` to `to` as the screen shows it and gives the end: on UTF-8
// each byte as its glyph (shown_glyph); otherwise the bytes unchanged. `to`
// must have room for longest_shown(pc.size()) bytes.
char* put_as_shown(std::string_view pc, bool utf8, char* to);

// Writes lines of PC characters, each ended by CR LF and with no CR or LF
// of its own, as put_as_shown writes each, with an LF for each line end:
// a long stretch in one pass, a few operations a byte. `to` must have room
// for longest_shown(lines.size()) bytes.
char* put_lines_as_shown(std::span<const std::uint8_t> lines, bool utf8, char* to);

// Text from outside (an argument, a word, a name) as one line of text on
// standard error, where nothing in it can reach the terminal as a code,
// split the line or turn the rest of it around: ESC as \e, LF as \n, the
// other control bytes (and DEL) as \xNN; on a UTF-8 locale (`utf8`) the C1
// controls (U+0080-U+009F) and the bidirectional controls (U+202A-U+202E,
// U+2066-U+2069) as \u{NNNN} and a byte of no valid character as \xNN;
// otherwise the bytes 80-9F, which an 8-bit terminal takes as C1 controls,
// as \xNN. A backslash is \\, so every escape reads one way. Everything
// else stays as it is.
std::string shown_as_text(std::string_view text, bool utf8);
