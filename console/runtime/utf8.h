#pragma once
// UTF-8 encoding and decoding of one character, for the terminal, for file
// names, for text from the command line and for anything that reads the
// terminal back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A lead byte above 127: the bits it gives and how many continuation bytes
// follow it. Nothing for a byte that starts no character: a continuation
// (80-BF), or C0, C1 and F5-FF, which only start overlong or out-of-range
// forms.
struct Utf8Lead {
  char32_t bits;
  std::uint8_t continuations;
};
constexpr std::optional<Utf8Lead> utf8_lead(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return Utf8Lead{static_cast<char32_t>(byte & 0x1F), 1};
  if (byte >= 0xE0 && byte <= 0xEF) return Utf8Lead{static_cast<char32_t>(byte & 0x0F), 2};
  if (byte >= 0xF0 && byte <= 0xF4) return Utf8Lead{static_cast<char32_t>(byte & 0x07), 3};
  return std::nullopt;
}

// Where the first continuation byte after `lead` must lie: it also rules out
// overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF
// (F4). Every later one lies in 80-BF.
struct ByteRange {
  std::uint8_t low;
  std::uint8_t high;
};
constexpr ByteRange utf8_first_continuation(const Utf8Lead& lead) {
  if (lead.continuations == 2 && lead.bits == 0x0) return {0xA0, 0xBF};
  if (lead.continuations == 2 && lead.bits == 0xD) return {0x80, 0x9F};
  if (lead.continuations == 3 && lead.bits == 0x0) return {0x90, 0xBF};
  if (lead.continuations == 3 && lead.bits == 0x4) return {0x80, 0x8F};
  return {0x80, 0xBF};
}

// The character that starts at `at` in `text`, with `at` moved past it; or
// nothing, `at` unmoved, when no whole valid character starts there.
inline std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
  const auto first = static_cast<std::uint8_t>(text[at]);
  if (first < 0x80) return text[at++];
  const auto lead = utf8_lead(first);
  if (!lead || text.size() - at <= lead->continuations) return std::nullopt;
  char32_t code = lead->bits;
  ByteRange range = utf8_first_continuation(*lead);
  for (std::size_t i = 1; i <= lead->continuations; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[at + i]);
    if (byte < range.low || byte > range.high) return std::nullopt;
    code = (code << 6) | (byte & 0x3F);
    range = {0x80, 0xBF};
  }
  at += 1 + lead->continuations;
  return code;
}
