// The PC keys of the Windows console's key events, one row per sharp edge.

#include "console_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using namespace win32_keys;

constexpr std::uint16_t kReturn = 0x0D;
constexpr std::uint16_t kBack = 0x08;
constexpr std::uint16_t kEscape = 0x1B;
// The Shift key's own virtual-key code, not to be mixed up with `kShift`, the state bit. The row
// "ShiftAlone" needs both, since the key's own press arrives with its bit already set.
constexpr std::uint16_t kShiftKey = 0x10;
constexpr std::uint16_t kNumpad5 = 0x65;

// A key going down once. A `character` of 0 stands for a key that types nothing, such as an arrow,
// and a `state` of 0 for no modifier held. Releases and other repeat counts are written out in the
// table instead.
ConsoleKeyEvent down(std::uint16_t virtual_key, char16_t character = 0, std::uint32_t state = 0) {
  // Filled by position: down or up, repeat count, virtual key, character, modifier state.
  return {true, 1, virtual_key, character, state};
}

// One event and the keys it must put in the queue, in order; an empty `keys` means the event must
// be swallowed. `name` becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct Case {
  const char* name;
  ConsoleKeyEvent event;
  std::vector<Key> keys;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// The two kinds share their numbers: `ch(72)` is the letter H, `ext(72)` is the Up arrow.
Key ch(std::uint8_t c) { return Key::character(c); }
Key ext(std::uint8_t c) { return Key::extended(c); }

// Neighbouring rows often differ in one input only. Right Alt with Q gives the extended key 16,
// but with left Ctrl added it is AltGr and types its '@'. Codes need not run on either: F1 to F10
// are 59 to 68, yet F11 is 133, not 69.
const Case kCases[] = {
    {"Letter", down('A', u'a'), {ch('a')}},
    {"CapitalLetter", down('A', u'A', kShift), {ch('A')}},
    {"UmlautThroughCodePage437", down(0xBA, u'\u00FC'), {ch(129)}},
    {"EuroHasNoPcKey", down('E', u'\u20AC', kRightAlt | kLeftCtrl), {}},
    {"SurrogateHalfDropped", down(0, u'\xD83D'), {}},
    {"Enter", down(kReturn, u'\r'), {ch(13)}},
    {"Backspace", down(kBack, u'\b'), {ch(8)}},
    {"CtrlBackspaceIsBackspace", down(kBack, u'\x7F', kLeftCtrl), {ch(8)}},
    {"Esc", down(kEscape, u'\x1B'), {ch(27)}},
    {"CtrlCIsTheBreak", down('C', u'\x03', kLeftCtrl), {Key::ctrl_break()}},
    {"CtrlAIsItsControlCode", down('A', u'\x01', kRightCtrl), {ch(1)}},
    {"CtrlAt", down(kDigit2, 0, kLeftCtrl), {ext(3)}},
    {"Up", down(kUp), {ext(72)}},
    {"ShiftUpIsUp", down(kUp, 0, kShift), {ext(72)}},
    {"CtrlUp", down(kUp, 0, kLeftCtrl), {ext(141)}},
    {"AltUp", down(kUp, 0, kLeftAlt), {ext(152)}},
    {"CtrlWinsOverAlt", down(kUp, 0, kLeftCtrl | kLeftAlt | kShift), {ext(141)}},
    {"Down", down(kDown), {ext(80)}},
    {"Left", down(kLeft), {ext(75)}},
    {"Right", down(kRight), {ext(77)}},
    {"Home", down(kHome), {ext(71)}},
    {"End", down(kEnd), {ext(79)}},
    {"PgUp", down(kPrior), {ext(73)}},
    {"PgDn", down(kNext), {ext(81)}},
    {"CtrlPgDn", down(kNext, 0, kRightCtrl), {ext(118)}},
    {"Insert", down(kInsert), {ext(82)}},
    {"Delete", down(kDelete), {ext(83)}},
    {"F1", down(kF1), {ext(59)}},
    {"F10", down(kF1 + 9), {ext(68)}},
    {"F11", down(kF1 + 10), {ext(133)}},
    {"F12", down(kF12), {ext(134)}},
    {"ShiftF1", down(kF1, 0, kShift), {ext(84)}},
    {"CtrlF1", down(kF1, 0, kLeftCtrl), {ext(94)}},
    {"AltF1", down(kF1, 0, kLeftAlt), {ext(104)}},
    {"AltF12", down(kF12, 0, kLeftAlt), {ext(140)}},
    {"AltX", down('X', u'x', kLeftAlt), {ext(45)}},
    {"AltShiftXIsAltX", down('X', u'X', kLeftAlt | kShift), {ext(45)}},
    {"RightAltAloneIsAlt", down('Q', u'q', kRightAlt), {ext(16)}},
    {"Alt1", down('1', u'1', kLeftAlt), {ext(120)}},
    {"Alt0", down('0', u'0', kLeftAlt), {ext(129)}},
    {"AltMinus", down(0xBD, u'-', kLeftAlt), {ext(130)}},
    {"AltEquals", down(0xBB, u'=', kLeftAlt), {ext(131)}},
    {"AltCommaDropped", down(0xBC, u',', kLeftAlt), {}},
    {"AltEnterIsEnter", down(kReturn, u'\r', kLeftAlt), {ch(13)}},
    {"AltGrTypesItsCharacter", down('Q', u'@', kRightAlt | kLeftCtrl), {ch('@')}},
    {"Tab", down(kTab, u'\t'), {ch(9)}},
    {"ShiftTab", down(kTab, u'\t', kShift), {ext(15)}},
    {"KeypadDigitWithNumLock", down(kNumpad5, u'5', 0x20), {ch('5')}},
    {"ShiftAlone", down(kShiftKey, 0, kShift), {}},
    {"KeyUpGivesNothing", {false, 1, 'A', u'a', 0}, {}},
    {"AltKeypadCharacterOnAltRelease", {false, 1, kMenu, u'\u00E9', 0}, {ch(130)}},
    {"AltReleaseAlone", {false, 1, kMenu, 0, 0}, {}},
    {"RepeatCount", {true, 3, 'B', u'b', 0}, {ch('b'), ch('b'), ch('b')}},
    {"RepeatCountZeroIsOnce", {true, 0, 'B', u'b', 0}, {ch('b')}},
};

class ConsoleKeysTable : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleKeysTable, GivesThePcKeys) {
  KeyQueue out;
  translate_key_event(GetParam().event, out);
  std::vector<Key> keys;
  while (const auto key = out.pop()) keys.push_back(*key);
  // Stops here on a wrong count, as the loop below would index past the shorter list.
  ASSERT_EQ(keys.size(), GetParam().keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].kind, GetParam().keys[i].kind) << i;
    EXPECT_EQ(keys[i].code, GetParam().keys[i].code) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKeysTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A held key's repeats beyond the queue's room are lost, the queue's keys kept.
TEST(ConsoleKeys, RepeatsStopAtAFullQueue) {
  KeyQueue out;
  // A key already waiting, to show which end of the queue gives way when it is full.
  out.push(Key::character('x'));
  // 1 + 1000 keys are offered, so the test holds only while `kCapacity` is at most 1001.
  translate_key_event({true, 1000, 'A', u'a', 0}, out);
  EXPECT_EQ(out.size(), KeyQueue::kCapacity);
  // Still in front: the surplus repeats were dropped, not the oldest key.
  EXPECT_EQ(out.pop(), Key::character('x'));
  EXPECT_EQ(out.pop(), Key::character('a'));
}

}  // namespace
