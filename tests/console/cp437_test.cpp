#include "cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

#ifdef _WIN32

// The system's own code page 437, as a code point.
std::optional<char32_t> system_cp437(std::uint8_t byte) {
  const char in = static_cast<char>(byte);
  wchar_t out[2] = {};
  if (MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, out, 2) != 1) return std::nullopt;
  return static_cast<char32_t>(out[0]);
}

#else

// The system's own CP437 conversion of one byte, as a code point.
std::optional<char32_t> system_cp437(std::uint8_t byte) {
  const iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = sizeof in;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || sizeof out - out_left != 4) return std::nullopt;
  return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
}

#endif

// The upper half, as iconv on POSIX systems and the code page tables of
// Windows have it.
TEST(Cp437, UpperHalfMatchesTheSystems) {
  ASSERT_TRUE(system_cp437(128)) << "the system has no code page 437 here";
  for (int byte = 128; byte < 256; ++byte) {
    const auto expected = system_cp437(static_cast<std::uint8_t>(byte));
    ASSERT_TRUE(expected) << byte;
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), *expected) << "byte " << byte;
  }
}

TEST(Cp437, UpperHalfRoundTrips) {
  for (int byte = 128; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(unicode_to_cp437_upper(glyph), static_cast<std::uint8_t>(byte)) << "byte " << byte;
  }
}

// The PC's pictures for the control bytes, written out here rather than
// taken from the program's table, so a wrong entry there cannot agree with
// itself.
constexpr std::u32string_view kControlPictures = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 1 to 31
constexpr char32_t kDelPicture = U'⌂';                                                // 127

TEST(Cp437, LowerHalfGlyphs) {
  ASSERT_EQ(kControlPictures.size(), 31u);
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  for (int byte = 1; byte < 32; ++byte) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), kControlPictures[static_cast<std::size_t>(byte - 1)])
        << "byte " << byte;
  }
  EXPECT_EQ(cp437_to_unicode(127), kDelPicture);
  for (int byte = 32; byte < 127; ++byte) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
  }
}

// Every hit of the reverse lookup is an upper-half byte showing that very
// glyph, and all 128 are found; nothing else is.
TEST(Cp437, ReverseLookupFindsOnlyUpperHalf) {
  int hits = 0;
  for (char32_t ch = 0; ch < 0x30000; ++ch) {
    const auto byte = unicode_to_cp437_upper(ch);
    if (!byte) continue;
    ++hits;
    EXPECT_GE(*byte, 128) << std::hex << static_cast<std::uint32_t>(ch);
    EXPECT_EQ(cp437_to_unicode(*byte), ch) << std::hex << static_cast<std::uint32_t>(ch);
  }
  EXPECT_EQ(hits, 128);
  for (const char32_t ch :
       {U'a', U'\x263A', U'\x00A7', U'\x00B6', U'\x20AC', U'\x00A4', char32_t{0x10FFFF}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(unicode_to_cp437_upper(ch), std::nullopt) << std::hex << static_cast<std::uint32_t>(ch);
  }
}

}  // namespace
