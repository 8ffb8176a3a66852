/*
 * Escapes text byte by byte for a one-line message.
 */
#include "shown_text.h"

#include <cstdint>
#include <cstdio>

std::string shown_as_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since where char is signed a byte from 128 up would be negative and pass the test
    // below 32.
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '\x1b') {
      shown += "\\e";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (byte < 32 || byte == 127) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}
