#pragma once
// The PC character set (code page 437) and its Unicode counterparts.

#include <cstdint>
#include <optional>

// The glyph a cell byte shows: 0 as a blank, 1-31 and 127 as the PC's
// pictures (☺ ... ⌂), 32-126 as ASCII, 128-255 as CP437.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte 128-255 whose glyph is `ch`, if any. Only the upper half maps:
// typed text never turns into a control code this way.
std::optional<std::uint8_t> unicode_to_cp437_upper(char32_t ch);
