// The Windows console and a terminal give the same PC key for the same key:
// each row is a key, the bytes an xterm sends for it and the key event the
// Windows console reads for it.

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

#include "console_keys.h"
#include "key_decoder.h"

namespace {

using namespace win32_keys;

// A row must keep its name to letters and digits and share it with no other row, since it becomes
// the end of a test's name.
struct Case {
  const char* name;
  // A view keeps its own length, so the CtrlAt row, written with the sv suffix, holds one zero
  // byte; a plain literal would stop at that byte and feed nothing.
  std::string_view bytes;
  ConsoleKeyEvent event;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Keys without a character, such as the arrows, leave it 0.
ConsoleKeyEvent down(std::uint16_t virtual_key, char16_t character = 0, std::uint32_t state = 0) {
  return {true, 1, virtual_key, character, state};
}

using namespace std::string_view_literals;

// Function keys count up from kF1, so F5 is kF1 + 4. Alt5 splits its literal because a hex escape
// takes in every hex digit after it: the 5 would join the 1b.
const Case kCases[] = {
    {"Letter", "a", down('A', u'a')},
    {"Umlaut", "\xc3\xbc", down(0xBA, u'\u00FC')},
    {"Enter", "\r", down(0x0D, u'\r')},
    {"Backspace", "\x7f", down(0x08, u'\b')},
    {"CtrlA", "\x01", down('A', u'\x01', kLeftCtrl)},
    {"CtrlC", "\x03", down('C', u'\x03', kLeftCtrl)},
    {"CtrlAt", "\0"sv, down(kDigit2, 0, kLeftCtrl)},
    {"Tab", "\t", down(kTab, u'\t')},
    {"ShiftTab", "\x1b[Z", down(kTab, u'\t', kShift)},
    {"Up", "\x1b[A", down(kUp)},
    {"ShiftUp", "\x1b[1;2A", down(kUp, 0, kShift)},
    {"AltUp", "\x1b[1;3A", down(kUp, 0, kLeftAlt)},
    {"CtrlUp", "\x1b[1;5A", down(kUp, 0, kLeftCtrl)},
    {"Down", "\x1b[B", down(kDown)},
    {"Right", "\x1b[C", down(kRight)},
    {"CtrlLeft", "\x1b[1;5D", down(kLeft, 0, kLeftCtrl)},
    {"Home", "\x1b[H", down(kHome)},
    {"End", "\x1b[F", down(kEnd)},
    {"CtrlHome", "\x1b[1;5H", down(kHome, 0, kRightCtrl)},
    {"PgUp", "\x1b[5~", down(kPrior)},
    {"PgDn", "\x1b[6~", down(kNext)},
    {"AltPgDn", "\x1b[6;3~", down(kNext, 0, kLeftAlt)},
    {"Insert", "\x1b[2~", down(kInsert)},
    {"Delete", "\x1b[3~", down(kDelete)},
    {"CtrlDelete", "\x1b[3;5~", down(kDelete, 0, kLeftCtrl)},
    {"F1", "\x1bOP", down(kF1)},
    {"F4", "\x1bOS", down(kF1 + 3)},
    {"F5", "\x1b[15~", down(kF1 + 4)},
    {"F10", "\x1b[21~", down(kF1 + 9)},
    {"F11", "\x1b[23~", down(kF1 + 10)},
    {"F12", "\x1b[24~", down(kF12)},
    {"ShiftF3", "\x1b[1;2R", down(kF1 + 2, 0, kShift)},
    {"AltF4", "\x1b[1;3S", down(kF1 + 3, 0, kLeftAlt)},
    {"CtrlF12", "\x1b[24;5~", down(kF12, 0, kLeftCtrl)},
    {"ShiftF11", "\x1b[23;2~", down(kF1 + 10, 0, kShift)},
    {"AltX", "\x1bx", down('X', u'x', kLeftAlt)},
    {"AltShiftX", "\x1bX", down('X', u'X', kLeftAlt | kShift)},
    {"Alt5",
     "\x1b"
     "5",
     down('5', u'5', kLeftAlt)},
    {"AltMinus", "\x1b-", down(0xBD, u'-', kLeftAlt)},
    {"AltEquals", "\x1b=", down(0xBB, u'=', kLeftAlt)},
    {"AltEnter", "\x1b\r", down(0x0D, u'\r', kLeftAlt)},
    {"Esc", "\x1b", down(0x1B, u'\x1B')},
};

class KeysMatchDecoder : public ::testing::TestWithParam<Case> {};

// Both routes run on fresh queues, and their results are compared with each other, so a row states
// no expected key.
TEST_P(KeysMatchDecoder, SameKeyAsTheTerminals) {
  KeyDecoder decoder(true);
  KeyQueue from_terminal;
  // The cast gives 0xC3 as 195 even where char is signed. Umlaut feeds two bytes, which must come
  // out as one key.
  for (const char byte : GetParam().bytes) decoder.feed(static_cast<std::uint8_t>(byte), from_terminal);
  // A lone Esc, or Esc and a letter that may begin a control string, is
  // a key once the terminal's wait for more has passed.
  decoder.elapse(KeyDecoder::kSequenceTimeout, from_terminal);
  KeyQueue from_console;
  translate_key_event(GetParam().event, from_console);
  // These stop the test before an empty queue's pop is dereferenced, and also catch a sequence
  // that falls apart into several keys.
  ASSERT_EQ(from_terminal.size(), 1u);
  ASSERT_EQ(from_console.size(), 1u);
  const Key terminal = *from_terminal.pop();
  const Key console = *from_console.pop();
  // The code alone is not enough: F1 is the extended key 59, while the character 59 is a
  // semicolon.
  EXPECT_EQ(console.kind, terminal.kind);
  EXPECT_EQ(console.code, terminal.code);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysMatchDecoder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
