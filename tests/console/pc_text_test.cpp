// Text to and from PC characters: what typing a text gives, and the glyph
// the screen shows for each PC character, agree with each other.

#include "pc_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace {

// Every glyph of the upper half, typed on UTF-8, gives back its byte: what
// --list shows, --add takes back unchanged.
TEST(PcText, EachUpperGlyphTypedGivesItsByte) {
  for (unsigned byte = 128; byte < 256; ++byte) {
    std::string pc;
    EXPECT_EQ(to_pc_text(shown_glyph(static_cast<std::uint8_t>(byte)), true, pc), std::nullopt) << byte;
    EXPECT_EQ(pc, std::string(1, static_cast<char>(byte))) << byte;
  }
}

TEST(PcText, PutAsShownIsEachByteGlyphOrTheBytesThemselves) {
  const std::string pc = "a\x01\x80\xFF";
  std::string shown(longest_shown(pc.size()), '\0');
  shown.resize(static_cast<std::size_t>(put_as_shown(pc, true, shown.data()) - shown.data()));
  EXPECT_EQ(shown, "a\u263A\u00C7\u00A0");
  shown.assign(longest_shown(pc.size()), '\0');
  shown.resize(static_cast<std::size_t>(put_as_shown(pc, false, shown.data()) - shown.data()));
  EXPECT_EQ(shown, pc);
  EXPECT_EQ(shown_glyph(0), " ");
}

std::string shown_as(std::string_view pc, bool utf8) {
  std::string shown(longest_shown(pc.size()), '\0');
  shown.resize(static_cast<std::size_t>(put_as_shown(pc, utf8, shown.data()) - shown.data()));
  return shown;
}
std::string lines_shown_as(std::string_view lines, bool utf8) {
  std::string shown(longest_shown(lines.size()), '\0');
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
  shown.resize(static_cast<std::size_t>(put_lines_as_shown(bytes, utf8, shown.data()) - shown.data()));
  return shown;
}

// Lines ended by CR LF in one pass come out as each line would, with an LF
// for each line end, for every character there can be in such a line.
TEST(PcText, PutLinesAsShownIsEachLineAsShownThenAnLF) {
  for (const bool utf8 : {true, false}) {
    std::string lines;
    std::string expected;
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (byte == '\r' || byte == '\n') continue;
      const std::string line(3, static_cast<char>(byte));
      lines += line + "\r\n";
      expected += shown_as(line, utf8) + "\n";
    }
    lines += "\r\n";  // an empty line too
    expected += "\n";
    EXPECT_EQ(lines_shown_as(lines, utf8), expected) << "utf8 " << utf8;
  }
  EXPECT_EQ(lines_shown_as("a\x01\r\n\r\n\xE1\r\n", true), "a\u263A\n\n\u00DF\n");
}

struct TypedCase {
  const char* text;
  bool utf8;
  std::optional<std::string> why;
  std::string pc;
};

constexpr const char* kNotStored = ", which cannot be stored in a word file (it holds only the PC character set)";

// `pc` is what was typed before the fault, when there is one.
// clang-format off: one case a row
const TypedCase kTypedCases[] = {
    {"plain", true, std::nullopt, "plain"},
    {"\xC3\xA9t\xC3\xA9", true, std::nullopt, "\x82t\x82"},
    {"\xC3\xA9", false, std::nullopt, "\xC3\xA9"},
    {"a\tb", true, "holds the control character TAB, which cannot be typed", "a"},
    {"a\x1b", false, "holds the control character ESC, which cannot be typed", "a"},
    {"a\nb", false, "holds the control character LF, which cannot be typed", "a"},
    {"\x7f", true, "holds the control character DEL, which cannot be typed", ""},
    {"\xC3\xA9\r", true, "holds the control character CR, which cannot be typed", "\x82"},
    {"\xC4\x80", true, std::string("holds U+0100 '\xC4\x80'") + kNotStored, ""},
    {"\xC2\x85", true, std::string("holds U+0085 (NEL)") + kNotStored, ""},
    {"ab\xE2\x80\xAE", true, std::string("holds U+202E (RLO)") + kNotStored, "ab"},
    // Invisible characters are named, never written into the line.
    {"a\xEF\xBB\xBF", true, std::string("holds U+FEFF (BOM)") + kNotStored, "a"},
    {"a\xE2\x80\x8B"
     "b",
     true, std::string("holds U+200B (ZWSP)") + kNotStored, "a"},
    {"\xC2\xAD", true, std::string("holds U+00AD (SHY)") + kNotStored, ""},
    {"ab\xFF", true, "is not UTF-8 at byte 3 (\\xFF)", "ab"},
    {"\xE2\x98\xBA", true, std::string("holds U+263A '\xE2\x98\xBA'") + kNotStored, ""},
};
// clang-format on

TEST(PcText, TypingGivesThePcCharactersOrWhyNot) {
  for (const TypedCase& c : kTypedCases) {
    std::string pc;
    const auto why = to_pc_text(c.text, c.utf8, pc);
    EXPECT_EQ(why, c.why) << c.text;
    EXPECT_EQ(pc, c.pc) << c.text;
  }
}

// Every control character, C0, DEL and (on UTF-8) C1, is refused by a
// name of capitals and digits, and the line holds no control of its own.
TEST(PcText, EveryControlCharacterIsNamedNeverWritten) {
  std::vector<std::string> controls;
  controls.reserve(32 + 1 + 32);
  for (int byte = 0; byte < 32; ++byte) controls.emplace_back(1, static_cast<char>(byte));
  controls.emplace_back("\x7f");
  for (char32_t ch = 0x80; ch <= 0x9F; ++ch) {
    std::string utf8;
    append_utf8(utf8, ch);
    controls.push_back(utf8);
  }
  for (const std::string& control : controls) {
    std::string pc;
    const auto why = to_pc_text(control, true, pc);
    ASSERT_TRUE(why.has_value()) << shown_as_text(control, true);
    // "holds the control character NAME, ..." or "holds U+NNNN (NAME), ...".
    const std::string c0 = "holds the control character ";
    const bool is_c0 = why->starts_with(c0);
    const std::size_t name_at = is_c0 ? c0.size() : why->find(" (") + 2;
    const std::string name = why->substr(name_at, why->find(is_c0 ? ',' : ')', name_at) - name_at);
    EXPECT_GE(name.size(), 2u) << *why;
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isupper(c) || std::isdigit(c); }))
        << *why;
    EXPECT_TRUE(std::none_of(why->begin(), why->end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 32 || byte == 127 || byte >= 128;
    })) << shown_as_text(*why, true);
  }
}

TEST(PcText, ShownAsTextEscapesEveryControlByteOneWay) {
  EXPECT_EQ(shown_as_text("a\x1b[2J\n\\\x7F\x01\xC3\xA9", true), "a\\e[2J\\n\\\\\\x7F\\x01\xC3\xA9");
}

struct ShownCase {
  const char* text;
  bool utf8;
  const char* shown;
};

const ShownCase kShownCases[] = {
    {"\xC2\x9Bm", true, R"(\u{009B}m)"},  // CSI in its UTF-8 form
    {"\xC2\x80\xC2\x9F", true, R"(\u{0080}\u{009F})"},
    {"\x9Bm", false, R"(\x9Bm)"},  // CSI as an 8-bit terminal takes it
    {"\x80\x9F\xA0\xFF", false, "\\x80\\x9F\xA0\xFF"},
    {"\x9Bm", true, R"(\x9Bm)"},                    // no character: a byte of its own
    {"ab\xE2\x80\xAExy", true, R"(ab\u{202E}xy)"},  // right-to-left override
    {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", true, R"(\u{202A}\u{2066}\u{2069})"},
    {"\xE2\x80\xA9\xE2\x81\xAA", true, "\xE2\x80\xA9\xE2\x81\xAA"},  // just outside the ranges
    {"caf\xC3\xA9 \xE2\x82\xAC", true, "caf\xC3\xA9 \xE2\x82\xAC"},
    {"\xE2\x80", true, R"(\xE2\x80)"},      // cut off at the end
    {"\xC0\xAF", true, R"(\xC0\xAF)"},      // overlong
    {R"(\u{009B})", true, R"(\\u{009B})"},  // the escape's own spelling reads back one way
};

TEST(PcText, ShownAsTextEscapesWhatATerminalWouldTakeAsACode) {
  for (const ShownCase& c : kShownCases) EXPECT_EQ(shown_as_text(c.text, c.utf8), c.shown) << c.text;
}

}  // namespace
