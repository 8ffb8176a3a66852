// What a write statement puts on the screen for each kind of item: a
// character as itself, a number in decimal, whatever their types.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "console.h"
#include "scripted_device.h"

namespace {

class TextOutputTest : public testing::Test {
 protected:
  void SetUp() override { ASSIGNCRT(device_); }
  ScriptedDevice device_;
};

TEST_F(TextOutputTest, CharactersAreWrittenAsThemselves) {
  const std::uint8_t choice = '1';  // as the menu keeps its key in CH
  const char letter = 'A';
  const std::uint8_t pc_byte = 0x82;  // é in the PC set
  OUTPUT.write(choice, letter, pc_byte, '!');
  EXPECT_EQ(screen_row(1), "1A\x82!");
  EXPECT_EQ(console_screen().cursor().x, 4);
}

TEST_F(TextOutputTest, NumbersAreWrittenInDecimalWhateverTheirType) {
  const std::int16_t entry = -7;
  const std::int64_t lines = 1234567890123;
  const std::uint16_t code = 65535;
  const std::uint32_t wide = std::numeric_limits<std::uint32_t>::max();
  OUTPUT.write(entry, " ", lines, " ", code, " ", wide, " ", 0, " ", std::numeric_limits<long long>::min());
  EXPECT_EQ(screen_row(1), "-7 1234567890123 65535 4294967295 0 -9223372036854775808");
}

TEST_F(TextOutputTest, AStatementMixesTextsNumbersAndCharacters) {
  const std::int16_t howmany = 12;
  const std::uint8_t answer = 'Y';
  OUTPUT.writeln("Entry number ", howmany, ": ", answer);
  EXPECT_EQ(screen_row(1), "Entry number 12: Y");
  EXPECT_EQ(console_screen().cursor().y, 1);  // the line end went to the next row
}

}  // namespace
