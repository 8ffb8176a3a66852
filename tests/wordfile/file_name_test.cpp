// The spelling a bound name gets for the file system: UTF-8 on a UTF-8
// terminal, the bytes as they are otherwise; the 79-character cut first.

#include "file_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "cp437.h"
#include "text_file.h"
#include "word_files.h"

namespace {

// These tests check how a name in PC characters becomes the bytes the file system gets, first by
// calling file_system_name directly and then through TextFile::bind. The helper here offers a
// buffer of the longest possible size and trims it to the length returned; the table of spellings
// and the sweep of the upper characters both use it. The bind tests compare name(), which keeps
// the PC characters after the cut, with path(), which holds the spelling.
std::string spelled(std::string_view name, bool utf8) {
  std::string out(longest_file_system_name(name.size()), '\0');
  out.resize(file_system_name(name, utf8, out));
  return out;
}

struct Spelling {
  const char* name;
  std::string typed;  // PC characters
  bool utf8;
  std::string file_system;
  friend void PrintTo(const Spelling& s, std::ostream* os) { *os << s.name; }
};

const Spelling kSpellings[] = {
    {"AccentedLetter", "caf\x82.dat", true, "caf\xc3\xa9.dat"},
    {"AccentedLetterWithoutUtf8", "caf\x82.dat", false, "caf\x82.dat"},
    {"AsciiAndDirectories", "sub/dir/Words 1.dat", true, "sub/dir/Words 1.dat"},
    {"ControlCodesAndDelStay", std::string("a\x01\x1f\x7f", 4), true, std::string("a\x01\x1f\x7f", 4)},
    {"BoxDrawingTakesThreeBytes", "\xc9\xcd\xbb", true, "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
    {"NoBreakSpace", "\xff", true, "\xc2\xa0"},
    {"GreekAndSigns", "\xe0\xe1\xf8", true, "\xce\xb1\xc3\x9f\xc2\xb0"},
    {"Empty", "", true, ""},
};

class FileName : public testing::TestWithParam<Spelling> {};

TEST_P(FileName, IsSpelledForTheFileSystem) {
  const Spelling& s = GetParam();
  EXPECT_EQ(spelled(s.typed, s.utf8), s.file_system);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileName, testing::ValuesIn(kSpellings),
                         [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

// Every character above 127 becomes its own glyph, and none takes more than
// the room the bound name keeps for it.
TEST(FileNameAll, EveryUpperCharacterIsItsGlyphInUtf8) {
  for (int byte = 128; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string out = spelled(one, true);
    // No character above 127 maps to ASCII, so one byte would mean it was passed through
    // unconverted.
    ASSERT_GE(out.size(), 2u) << byte;
    ASSERT_LE(out.size(), longest_file_system_name(1)) << byte;
    // Decoded back by hand: two or three bytes.
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(out[i])); };
    // For byte 0x82 the output is C3 A9: 0x03 shifted left by 6 is 0xC0, and with 0x29 it gives
    // 0xE9, é.
    const char32_t glyph = out.size() == 2 ? ((b(0) & 0x1F) << 6) | (b(1) & 0x3F)
                                           : ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    EXPECT_EQ(glyph, cp437_to_unicode(static_cast<std::uint8_t>(byte))) << byte;
    // Getting the same byte back also shows that no two upper characters share a glyph.
    EXPECT_EQ(unicode_to_cp437_upper(glyph), byte) << byte;
  }
}

TEST(FileNameBind, TheCutCountsCharactersAndComesBeforeTheSpelling) {
  TempDir dir;
  const std::string prefix = dir / "";
  // The subtraction below is unsigned and would wrap if the directory alone were longer than a
  // bound name.
  ASSERT_LT(prefix.size(), kBoundNameLength);
  // With a 20-character prefix 59 letters are kept, and at two bytes each the path is 138 bytes
  // long. A cut made on bytes after the spelling would keep fewer.
  const std::size_t kept = kBoundNameLength - prefix.size();
  TextFile file;
  file.use_utf8_names(true);
  file.bind(prefix + std::string(100, '\x82'));
  EXPECT_EQ(file.name(), prefix + std::string(kept, '\x82'));
  std::string want = prefix;
  for (std::size_t i = 0; i < kept; ++i) want += "\xc3\xa9";
  EXPECT_EQ(file.path(), want);
  INOUTRES = 0;
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  // Building the path from a u8string marks the bytes as UTF-8, whatever the locale.
  EXPECT_TRUE(std::filesystem::exists(std::u8string(want.begin(), want.end()))) << "the file has the UTF-8 name";
  EXPECT_FALSE(std::filesystem::exists(file.name())) << "and not the PC one";
}

TEST(FileNameBind, AWholeNameOfThreeByteCharactersFits) {
  TextFile file;
  file.use_utf8_names(true);
  // The 90 characters are cut to 79, and at three bytes each they take 237, which must equal
  // kBoundPathLength exactly.
  file.bind(std::string(90, '\xdb'));  // full blocks, U+2588
  std::string want;
  for (std::size_t i = 0; i < kBoundNameLength; ++i) want += "\xe2\x96\x88";
  EXPECT_EQ(file.path(), want);
  EXPECT_EQ(file.path().size(), kBoundPathLength);
}

TEST(FileNameBind, WithoutUtf8TheNameGoesAsItIs) {
  TextFile file;
  // A new TextFile has UTF-8 names off, so the byte goes through unchanged.
  file.bind("caf\x82.dat");
  EXPECT_EQ(file.path(), "caf\x82.dat");
  file.use_utf8_names(true);
  EXPECT_EQ(file.path(), "caf\x82.dat") << "the spelling is made at the bind";
  file.bind("caf\x82.dat");
  EXPECT_EQ(file.path(), "caf\xc3\xa9.dat");
  // Switching back off must also take effect at the next bind.
  file.use_utf8_names(false);
  file.bind("caf\x82.dat");
  EXPECT_EQ(file.path(), "caf\x82.dat");
}

}  // namespace
