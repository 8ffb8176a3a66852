#include "pc_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cp437.h"
#include "utf8.h"

namespace {

bool is_control(std::uint8_t byte) { return byte < 32 || byte == 127; }

// Characters a terminal takes as codes or as a turn of the writing
// direction, though they are not below 32.
bool is_c1_control(char32_t ch) { return ch >= 0x80 && ch <= 0x9F; }
bool is_bidi_control(char32_t ch) { return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069); }

// The names of the characters that show nothing, or act, rather than
// being seen: such a character is named in a refusal, never written.
constexpr std::array<const char*, 32> kC0Names = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS", "GS", "RS", "US"};
constexpr std::array<const char*, 32> kC1Names = {
    "PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ",  "VTS", "PLD", "PLU", "RI",  "SS2", "SS3",
    "DCS", "PU1", "PU2", "STS", "CCH", "MW",  "SPA", "EPA", "SOS", "SGCI", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};
struct NamedCharacter {
  char32_t ch;
  const char* name;
};
constexpr NamedCharacter kInvisible[] = {
    {0x00AD, "SHY"}, {0x200B, "ZWSP"}, {0x200C, "ZWNJ"}, {0x200D, "ZWJ"}, {0x200E, "LRM"}, {0x200F, "RLM"},
    {0x202A, "LRE"}, {0x202B, "RLE"},  {0x202C, "PDF"},  {0x202D, "LRO"}, {0x202E, "RLO"}, {0x2060, "WJ"},
    {0x2066, "LRI"}, {0x2067, "RLI"},  {0x2068, "FSI"},  {0x2069, "PDI"}, {0xFEFF, "BOM"},
};

}  // namespace

const char* character_name(char32_t ch) {
  const auto code = static_cast<std::size_t>(ch);
  if (code < kC0Names.size()) return kC0Names.at(code);
  if (ch == 0x7F) return "DEL";
  if (is_c1_control(ch)) return kC1Names.at(code - 0x80);
  for (const NamedCharacter& named : kInvisible)
    if (named.ch == ch) return named.name;
  return nullptr;
}

namespace {

std::string control_character(std::uint8_t byte) {
  return std::string("holds the control character ") + character_name(byte) + ", which cannot be typed";
}

std::string outside_code_page(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  std::string why = std::string("holds ") + code;
  if (const char* name = character_name(ch)) {
    why += std::string(" (") + name + ")";
  } else {
    why += " '";
    append_utf8(why, ch);
    why += "'";
  }
  return why + ", which cannot be stored in a word file (it holds only the PC character set)";
}

std::string invalid_utf8(std::size_t at, std::uint8_t byte) {
  char text[64];
  std::snprintf(text, sizeof text, "is not UTF-8 at byte %zu (\\x%02X)", at + 1, static_cast<unsigned>(byte));
  return text;
}

// Each byte's glyph in UTF-8, worked out once: --list shows every byte of a
// long file through it, the terminal every cell it draws.
// Eight bytes apart, so a byte's entry is found by one shift.
struct alignas(8) Glyph {
  std::array<char, kMaxUtf8Length> bytes;
  std::uint8_t length;
};
using Glyphs = std::array<Glyph, 256>;
Glyphs make_glyphs() {
  Glyphs all{};
  for (unsigned byte = 0; byte < 256; ++byte)
    all[byte].length = static_cast<std::uint8_t>(
        encode_utf8(cp437_to_unicode(static_cast<std::uint8_t>(byte)), all[byte].bytes.data()));
  return all;
}
const Glyphs& glyphs() {
  static const Glyphs table = make_glyphs();
  return table;
}

// The same for lines ended by CR LF: the CR as nothing and the LF as
// itself, the line end out here.
const Glyphs& line_glyphs() {
  static const Glyphs table = [] {
    Glyphs all = glyphs();
    all['\r'] = {{}, 0};
    all['\n'] = {{'\n'}, 1};
    return all;
  }();
  return table;
}

// Each glyph is at most 3 bytes and has 4 of room: all 4 are copied, in
// one move without a branch, and the next glyph writes over the rest.
template <class Byte>
char* put_glyphs(std::span<const Byte> pc, const Glyphs& table, char* to) {
  for (const Byte c : pc) {
    const Glyph& g = table[static_cast<std::uint8_t>(c)];
    std::memcpy(to, g.bytes.data(), kMaxUtf8Length);
    to += g.length;
  }
  return to;
}

}  // namespace

std::string_view shown_glyph(std::uint8_t pc) {
  const Glyph& g = glyphs()[pc];
  return {g.bytes.data(), g.length};
}

std::optional<std::string> to_pc_text(std::string_view text, bool utf8, std::string& pc, std::size_t first_byte) {
  // Never longer than the text; most of it is plain ASCII, copied as it is.
  pc.resize(text.size());
  std::size_t length = 0;
  const auto fault = [&pc, &length](std::string why) {
    pc.resize(length);
    return why;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (is_control(byte)) return fault(control_character(byte));
    if (!utf8 || byte < 128) {
      pc[length++] = text[at++];
      continue;
    }
    const std::size_t start = at;
    const auto ch = decode_utf8(text, at);
    if (!ch) return fault(invalid_utf8(first_byte + start, byte));
    const auto upper = unicode_to_cp437_upper(*ch);
    if (!upper) return fault(outside_code_page(*ch));
    pc[length++] = static_cast<char>(*upper);
  }
  pc.resize(length);
  return std::nullopt;
}

char* put_as_shown(std::string_view pc, bool utf8, char* to) {
  if (!utf8) return std::copy(pc.begin(), pc.end(), to);
  return put_glyphs(std::span<const char>(pc), glyphs(), to);
}

char* put_lines_as_shown(std::span<const std::uint8_t> lines, bool utf8, char* to) {
  if (utf8) return put_glyphs(lines, line_glyphs(), to);
  // Without a branch a byte: each byte is written, and the pointer moves
  // on past all but a CR.
  for (const std::uint8_t byte : lines) {
    *to = static_cast<char>(byte);
    to += byte != '\r';
  }
  return to;
}

std::string shown_as_text(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](const char* format, unsigned code) {
    char written[12];
    std::snprintf(written, sizeof written, format, code);
    shown += written;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x80 || !utf8) {
      ++at;
      if (byte == 0x1B) {
        shown += "\\e";
      } else if (byte == '\n') {
        shown += "\\n";
      } else if (byte == '\\') {
        shown += "\\\\";
      } else if (is_control(byte) || is_c1_control(byte)) {
        escape("\\x%02X", byte);
      } else {
        shown += static_cast<char>(byte);
      }
      continue;
    }
    const std::size_t start = at;
    if (const auto ch = decode_utf8(text, at); !ch) {
      ++at;
      escape("\\x%02X", byte);
    } else if (is_c1_control(*ch) || is_bidi_control(*ch)) {
      escape("\\u{%04X}", static_cast<unsigned>(*ch));
    } else {
      shown.append(text.substr(start, at - start));
    }
  }
  return shown;
}
