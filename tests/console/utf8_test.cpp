// UTF-8 decoding of text from outside (the command line, standard input):
// whole characters only, by the same rules the key decoder follows.

#include "utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

struct DecodeRow {
  const char* name;
  std::string_view text;
  std::optional<char32_t> character;  // nothing: no character starts here
  // Zero in each row without a character: a refused decode must leave the position where it was.
  std::size_t length;                 // bytes taken
  // GoogleTest finds this through argument-dependent lookup and prints the row's name instead of
  // its raw bytes.
  friend void PrintTo(const DecodeRow& r, std::ostream* os) { *os << r.name; }
};

// E2 82 AC carries the bits 2, 02 and 2C, so 0x2000 + 0x80 + 0x2C gives U+20AC. A literal's view
// ends at its first NUL, so a row written this way cannot hold a zero byte.
const DecodeRow kDecodeRows[] = {
    {"Ascii", "a", U'a', 1},
    {"TwoBytes", "\xc3\xa9", U'\u00e9', 2},
    {"ThreeBytes", "\xe2\x82\xac", U'\u20ac', 3},
    {"FourBytes", "\xf0\x9f\x98\x80", U'\U0001f600', 4},
    {"TheLastCodePoint", "\xf4\x8f\xbf\xbf", U'\U0010ffff', 4},
    {"AStrayContinuation", "\x80", std::nullopt, 0},
    {"AnOverlongTwoByteLead", "\xc0\x80", std::nullopt, 0},
    {"AnOverlongThreeByteForm", "\xe0\x80\x80", std::nullopt, 0},
    {"AnOverlongFourByteForm", "\xf0\x80\x80\x80", std::nullopt, 0},
    {"ASurrogate", "\xed\xa0\x80", std::nullopt, 0},
    {"PastU10FFFF", "\xf4\x90\x80\x80", std::nullopt, 0},
    {"AnImpossibleLead", "\xff", std::nullopt, 0},
    {"CutShort", "\xe2\x82", std::nullopt, 0},
    {"ABrokenLaterByte", "\xe2\x82(", std::nullopt, 0},
};

class Utf8Decode : public testing::TestWithParam<DecodeRow> {};

TEST_P(Utf8Decode, TakesAWholeValidCharacterOrNothing) {
  const DecodeRow& r = GetParam();
  const std::string text(r.text);
  std::size_t at = 0;
  // The call also moves `at`, so it must come before the check of the length.
  EXPECT_EQ(decode_utf8(text, at), r.character);
  EXPECT_EQ(at, r.length);
}

// Row names become part of the test names: keep them unique, with letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(Rows, Utf8Decode, testing::ValuesIn(kDecodeRows),
                         [](const testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

}  // namespace
