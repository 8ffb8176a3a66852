#pragma once
// UTF-8 encoding of one character, for the terminal, for file names and for
// anything that reads the terminal back.

#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxUtf8Length = 4;

// Writes the encoding of `c` to `out` (room for kMaxUtf8Length bytes) and
// gives its length. Allocates nothing, so the word file can use it too.
inline std::size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline void append_utf8(std::string& out, char32_t c) {
  char bytes[kMaxUtf8Length];
  out.append(bytes, encode_utf8(c, bytes));
}
