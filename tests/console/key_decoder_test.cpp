/*
 * Turns terminal input bytes into keys through KeyDecoder and compares them with the keys
 * expected, in order. Bytes go in one at a time, finished keys collect in a KeyQueue, and time
 * passes only when a test calls elapse, so nothing here sleeps or depends on the clock. The rows
 * of kRows go through decode, which feeds, waits for everything pending to settle and drains the
 * queue; they run once in one piece and again cut in two at each inner byte. The timing tests
 * drive a decoder by hand instead and look at time_left and the queue between bytes.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;

// GoogleTest finds this overload through the namespace of Key, so it stands outside the unnamed
// namespace below. Without it a failed comparison would show keys as raw bytes.
void PrintTo(Key key, std::ostream* os) {
  // There is no default branch, so a compiler that warns of unhandled enumerators points here when
  // a kind is added.
  switch (key.kind) {
    // The code is printed as a number, so Esc reads Char(27) and no control character gets into
    // the test log.
    case Key::Kind::Char:
      *os << "Char(" << int{key.code} << ")";
      break;
    case Key::Kind::Extended:
      *os << "Ext(" << int{key.code} << ")";
      break;
    case Key::Kind::Break:
      *os << "Break";
      break;
  }
}

namespace {

// Short names keep the expected lists readable. C and X can carry the same number and still be
// different keys: C(72) is the letter H, X(72) is cursor up.
constexpr Key C(std::uint8_t c) { return Key::character(c); }
constexpr Key X(std::uint8_t code) { return Key::extended(code); }
// What byte 3 decodes to. It is a kind of its own, so a row expecting kBreak fails if the decoder
// gives C(3) instead.
constexpr Key kBreak = Key::ctrl_break();

// A string of its own rather than an escape inside each literal: a hex escape takes in every hex
// digit after it, so "\x1b" written together with "a" would be one number too large for a char.
// These three are built when the program starts, in order of definition, so they must stay above
// kRows, which uses them.
const std::string E = "\x1b";
const std::string CSI = E + "[";
const std::string SS3 = E + "O";

// Empties the queue, oldest key first. A second call in the same test therefore sees only the keys
// that came after the first.
std::vector<Key> drain(KeyQueue& queue) {
  std::vector<Key> keys;
  while (const auto key = queue.pop()) keys.push_back(*key);
  return keys;
}

// Feeds `bytes`, with `gap` of quiet before each split point, then waits
// long enough for anything pending to complete or be dropped.
std::vector<Key> decode(bool utf8, const std::string& bytes, std::vector<std::size_t> splits,
                        std::chrono::milliseconds gap) {
  // A new decoder and queue for each call, so nothing half read in one row can reach the next.
  KeyDecoder decoder(utf8);
  KeyQueue queue;
  std::size_t next_split = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The indexes must be in ascending order and inside the string: one that is never met holds up
    // all those after it. With {2} and the bytes E2 96 91, the gap falls between 96 and 91.
    if (next_split < splits.size() && splits[next_split] == i) {
      decoder.elapse(gap, queue);
      ++next_split;
    }
    // The cast gives the byte its unsigned value: where char is signed, C3 is held as a negative
    // number and becomes 195 here.
    decoder.feed(static_cast<std::uint8_t>(bytes[i]), queue);
  }
  // The sequence wait is the longer of the two waits, so one call settles either kind: a lone ESC
  // comes out as C(27), while a cut sequence or string is dropped.
  decoder.elapse(KeyDecoder::kSequenceTimeout, queue);
  // EXPECT rather than ASSERT, since ASSERT returns with no value and would not compile in a
  // function that returns the keys.
  EXPECT_EQ(decoder.time_left(), std::nullopt) << "a timer is left after everything settled";
  return drain(queue);
}

struct Row {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // May hold NUL bytes. A literal with one needs the s suffix, because conversion from a plain
  // literal stops at the first NUL.
  std::string bytes;
  // All that comes out, in order. Input that must vanish is followed in many rows by an x or a,
  // which shows that the decoder has gone back to reading text.
  std::vector<Key> keys;
  bool utf8 = true;
};

// Prints the name alone, so the raw escape sequences in bytes do not reach the terminal of whoever
// runs the tests.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// An xterm modifier parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So 1;6A carries
// 5, Shift with Ctrl, and gives Ctrl's 141; 1;9A carries only 8 and stays the plain 72. In
// HugeNumbers, 65547 is 65536 + 11: a parameter cut to 16 bits would pass for 11~, which is F1.
// Each row is also decoded twice for each inner split, so the work grows with the square of its
// length; keep rows short unless length is what they test.
const Row kRows[] = {
    // Characters and control keys.
    {"Printable", " !09AZaz~", {C(' '), C('!'), C('0'), C('9'), C('A'), C('Z'), C('a'), C('z'), C('~')}},
    {"Enter", "\r", {C(13)}},
    {"BothBackspaces", "\x7f\x08", {C(8), C(8)}},
    {"OtherControls", "\x01\x02\x09\x0a\x1a\x1f", {C(1), C(2), C(9), C(10), C(26), C(31)}},
    {"CtrlC", "\x03", {kBreak}},
    {"CtrlSpace", "\x00"s, {X(3)}},
    {"TextAroundKey", "a" + CSI + "Ab", {C('a'), X(72), C('b')}},

    // Esc and Alt.
    {"LoneEsc", E, {C(27)}},
    {"EscEsc", E + E, {C(27), C(27)}},
    {"EscThenAltX", E + E + "x", {C(27), X(45)}},
    {"EscCtrlC", E + "\x03", {kBreak}},
    {"EscEnter", E + "\r", {C(13)}},
    {"AltLowerLetters",
     E + "a" + E + "b" + E + "c" + E + "d" + E + "e" + E + "f" + E + "g" + E + "h" + E + "i" + E + "j" + E + "k" + E +
         "l" + E + "m" + E + "n" + E + "o" + E + "p" + E + "q" + E + "r" + E + "s" + E + "t" + E + "u" + E + "v" + E +
         "w" + E + "x" + E + "y" + E + "z",
     {X(30), X(48), X(46), X(32), X(18), X(33), X(34), X(35), X(23), X(36), X(37), X(38), X(50),
      X(49), X(24), X(25), X(16), X(19), X(31), X(20), X(22), X(47), X(17), X(45), X(21), X(44)}},
    {"AltUpperLetters", E + "A" + E + "Q" + E + "M" + E + "Z", {X(30), X(16), X(50), X(44)}},
    {"AltDigitsMinusEquals", E + "1" + E + "9" + E + "0" + E + "-" + E + "=", {X(120), X(128), X(129), X(130), X(131)}},
    {"AltUnknownDropped", E + "," + E + "!" + E + "\x7f" + "x", {C('x')}},
    {"AltUtf8Dropped", E + "\xC3\xA9" + "a", {C('a')}},

    // Cursor keys, normal and application mode.
    {"CsiCursor",
     CSI + "A" + CSI + "B" + CSI + "C" + CSI + "D" + CSI + "H" + CSI + "F",
     {X(72), X(80), X(77), X(75), X(71), X(79)}},
    {"Ss3Cursor",
     SS3 + "A" + SS3 + "B" + SS3 + "C" + SS3 + "D" + SS3 + "H" + SS3 + "F",
     {X(72), X(80), X(77), X(75), X(71), X(79)}},
    {"CursorNoModifier", CSI + "1;1A" + CSI + ";1B", {X(72), X(80)}},

    // Function and editing keys.
    {"Ss3F1toF4", SS3 + "P" + SS3 + "Q" + SS3 + "R" + SS3 + "S", {X(59), X(60), X(61), X(62)}},
    {"TildeF1toF12",
     CSI + "11~" + CSI + "12~" + CSI + "13~" + CSI + "14~" + CSI + "15~" + CSI + "17~" + CSI + "18~" + CSI + "19~" +
         CSI + "20~" + CSI + "21~" + CSI + "23~" + CSI + "24~",
     {X(59), X(60), X(61), X(62), X(63), X(64), X(65), X(66), X(67), X(68), X(133), X(134)}},
    {"LinuxF1toF5",
     CSI + "[A" + CSI + "[B" + CSI + "[C" + CSI + "[D" + CSI + "[E",
     {X(59), X(60), X(61), X(62), X(63)}},
    {"TildeEditing",
     CSI + "1~" + CSI + "2~" + CSI + "3~" + CSI + "4~" + CSI + "5~" + CSI + "6~" + CSI + "7~" + CSI + "8~",
     {X(71), X(82), X(83), X(79), X(73), X(81), X(71), X(79)}},
    {"ShiftTab", CSI + "Z", {X(15)}},

    // xterm modifiers.
    {"ShiftCursorIsPlain",
     CSI + "1;2A" + CSI + "1;2H" + CSI + "2;2~" + CSI + "3;2~" + CSI + "6;2~",
     {X(72), X(71), X(82), X(83), X(81)}},
    {"CtrlCursor",
     CSI + "1;5A" + CSI + "1;5B" + CSI + "1;5C" + CSI + "1;5D" + CSI + "1;5H" + CSI + "1;5F" + CSI + "5;5~" + CSI +
         "6;5~" + CSI + "2;5~" + CSI + "3;5~",
     {X(141), X(145), X(116), X(115), X(119), X(117), X(132), X(118), X(146), X(147)}},
    {"AltCursor",
     CSI + "1;3A" + CSI + "1;3B" + CSI + "1;3C" + CSI + "1;3D" + CSI + "1;3H" + CSI + "1;3F" + CSI + "5;3~" + CSI +
         "6;3~" + CSI + "2;3~" + CSI + "3;3~",
     {X(152), X(160), X(157), X(155), X(151), X(159), X(153), X(161), X(162), X(163)}},
    {"ShiftF",
     CSI + "1;2P" + CSI + "1;2Q" + CSI + "1;2R" + CSI + "1;2S" + CSI + "15;2~" + CSI + "17;2~" + CSI + "18;2~" + CSI +
         "19;2~" + CSI + "20;2~" + CSI + "21;2~" + CSI + "23;2~" + CSI + "24;2~",
     {X(84), X(85), X(86), X(87), X(88), X(89), X(90), X(91), X(92), X(93), X(135), X(136)}},
    {"CtrlF",
     CSI + "1;5P" + CSI + "1;5Q" + CSI + "1;5R" + CSI + "1;5S" + CSI + "15;5~" + CSI + "17;5~" + CSI + "18;5~" + CSI +
         "19;5~" + CSI + "20;5~" + CSI + "21;5~" + CSI + "23;5~" + CSI + "24;5~",
     {X(94), X(95), X(96), X(97), X(98), X(99), X(100), X(101), X(102), X(103), X(137), X(138)}},
    {"AltF",
     CSI + "1;3P" + CSI + "1;3Q" + CSI + "1;3R" + CSI + "1;3S" + CSI + "15;3~" + CSI + "17;3~" + CSI + "18;3~" + CSI +
         "19;3~" + CSI + "20;3~" + CSI + "21;3~" + CSI + "23;3~" + CSI + "24;3~",
     {X(104), X(105), X(106), X(107), X(108), X(109), X(110), X(111), X(112), X(113), X(139), X(140)}},
    // Ctrl wins over Alt over Shift; bits above Ctrl (Meta and the like) are not PC modifiers.
    {"ModifierPriority",
     CSI + "1;8A" + CSI + "1;4A" + CSI + "1;6A" + CSI + "1;7P" + CSI + "24;4~" + CSI + "1;9A" + CSI + "1;11A",
     {X(141), X(152), X(141), X(94), X(140), X(72), X(152)}},
    {"OldXtermSs3Modifier", SS3 + "5A" + SS3 + "2P" + SS3 + "3D", {X(141), X(84), X(155)}},

    // rxvt.
    {"RxvtShiftArrows", CSI + "a" + CSI + "b" + CSI + "c" + CSI + "d", {X(72), X(80), X(77), X(75)}},
    {"RxvtCtrlArrows", SS3 + "a" + SS3 + "b" + SS3 + "c" + SS3 + "d", {X(141), X(145), X(116), X(115)}},
    {"RxvtShiftDollar",
     CSI + "7$" + CSI + "8$" + CSI + "3$" + CSI + "2$" + CSI + "5$" + CSI + "6$" + CSI + "23$" + CSI + "24$",
     {X(71), X(79), X(83), X(82), X(73), X(81), X(135), X(136)}},
    {"RxvtCtrlCaret",
     CSI + "7^" + CSI + "8^" + CSI + "5^" + CSI + "6^" + CSI + "2^" + CSI + "3^" + CSI + "11^" + CSI + "21^" + CSI +
         "23^" + CSI + "24^" + CSI + "25^",
     {X(119), X(117), X(132), X(118), X(146), X(147), X(94), X(103), X(137), X(138), X(96)}},
    {"RxvtCtrlShiftAt",
     CSI + "7@" + CSI + "3@" + CSI + "12@" + CSI + "25@" + CSI + "24@",
     {X(119), X(147), X(95), X(96), X(138)}},
    {"RxvtShiftF3toF10",
     CSI + "25~" + CSI + "26~" + CSI + "28~" + CSI + "29~" + CSI + "31~" + CSI + "32~" + CSI + "33~" + CSI + "34~",
     {X(86), X(87), X(88), X(89), X(90), X(91), X(92), X(93)}},

    // The keypad in application mode.
    {"KeypadApplication",
     SS3 + "M" + SS3 + "p" + SS3 + "y" + SS3 + "j" + SS3 + "k" + SS3 + "l" + SS3 + "m" + SS3 + "n" + SS3 + "o" + SS3 +
         "X" + SS3 + "I" + SS3 + " ",
     {C(13), C('0'), C('9'), C('*'), C('+'), C(','), C('-'), C('.'), C('/'), C('='), C(9), C(' ')}},

    // Unknown but complete sequences go whole; what follows is untouched.
    {"UnknownTilde", CSI + "99~" + CSI + "0~" + CSI + "~x", {C('x')}},
    {"PrivateMarker", CSI + "?25h" + CSI + ">1;2c" + "x", {C('x')}},
    {"TooManyParameters", CSI + "1;2;3;4;5A" + CSI + "27;5;13~" + "x", {C('x')}},
    {"Intermediate", CSI + "2 q" + CSI + "1 $~" + "x", {C('x')}},
    {"SubParameter", CSI + "1:5A" + "x", {C('x')}},
    {"HugeNumbers", CSI + "99999~" + CSI + "1;99999A" + CSI + "65547~" + "x", {C('x')}},
    {"BarePfIsNoKey", CSI + "P" + CSI + "2;5A" + "x", {C('x')}},
    {"UnknownSs3", SS3 + "z" + SS3 + "1;5A" + "x", {C('x')}},
    {"PasteMarkers", CSI + "200~ab" + CSI + "201~", {C('a'), C('b')}},
    {"FocusReports", CSI + "I" + CSI + "O" + "x", {C('x')}},
    {"LinuxBracketOther", CSI + "[Zx", {C('Z'), C('x')}},
    // Just outside F1-F5 on either side: ESC [ [ is done, and the letter is text.
    {"LinuxBracketEdges", CSI + "[@" + CSI + "[F" + "x", {C('@'), C('F'), C('x')}},

    // Terminal replies. Reports that are CSI sequences are unknown sequences.
    {"CursorPositionReports", CSI + "24;80R" + CSI + "2;1R" + CSI + "?5;10;1R" + "x", {C('x')}},
    // On row 1 a report has the bytes of xterm's modified F3 (here Ctrl-F3).
    {"CursorPositionOnRowOne", CSI + "1;5R", {X(96)}},
    {"DeviceAttributesReports", CSI + "?64;1;2;6;9;15;18;21;22c" + CSI + "?1;2c" + CSI + ">41;388;0c" + "x", {C('x')}},
    {"ModeReports", CSI + "?2004;2$y" + CSI + "4;1$y" + CSI + "?1;0$y" + "x", {C('x')}},
    {"StatusAndWindowReports", CSI + "0n" + CSI + "?997;1n" + CSI + "8;25;80t" + CSI + "?0u" + "x", {C('x')}},
    // Control strings go whole, whatever their body holds.
    {"OscColourReplies",
     E + "]4;1;rgb:cdcd/0000/0000\a" + E + "]10;rgb:ffff/ffff/ffff" + E + "\\" + E + "]11;rgb:0000/0000/0000" + E +
         "\\" + "x",
     {C('x')}},
    {"DcsReplies",
     E + "P1$r0;1m" + E + "\\" + E + "P>|XTerm(388)" + E + "\\" + E + "P1+r544e=787465726d" + E + "\\" + E +
         "P!|00000000" + E + "\\" + "x",
     {C('x')}},
    {"ApcPmSos", E + "_Gi=1;OK" + E + "\\" + E + "^note" + E + "\\" + E + "Xtext" + E + "\\" + "x", {C('x')}},
    {"EmptyStrings", E + "]\a" + E + "P" + E + "\\" + E + "X" + E + "\\" + "x", {C('x')}},
    {"AnyBytesInABody",
     E + "]2;caf\xC3\xA9\r\n\t\x7f\x9c\x01\x1a;4" + "\a" + E + "P1\a2\x00"s + E + "\\" + "x",
     {C('x')}},
    {"BodyWithoutUtf8", E + "]2;\xE9\x9c\xff\a" + E + "_\x90\x9b" + E + "\\" + "x", {C('x')}, false},
    // An ESC that is not ST ends the string and begins afresh: no Esc key for it.
    {"EscEndsAString",
     E + "]4;1" + E + "[A" + E + "P1$r" + E + "x" + E + "_a" + E + E + "[B" + E + "^" + E + "\r",
     {X(72), X(45), X(80), C(13)}},
    // A body as long as the limit is dropped whole; the byte past it and
    // what follows count afresh (here the ST is an unknown Alt key).
    {"StringAtItsLimit", E + "]" + std::string(KeyDecoder::kStringLimit, '4') + "\a" + "x", {C('x')}},
    {"StringPastItsLimit", E + "P" + std::string(KeyDecoder::kStringLimit, '4') + "12" + E + "\\", {C('1'), C('2')}},
    {"CtrlCInAString", E + "]4;1;rgb\x03" + "x" + E + "P\x03" + "y", {kBreak, C('x'), kBreak, C('y')}},
    // On its own, with nothing after it, an introducer is the Alt key it is
    // without a string (Alt-Shift-P, Alt-Shift-X).
    {"AltShiftPAlone", E + "P", {X(25)}},
    {"AltShiftXAlone", E + "X", {X(45)}},
    {"AltBracketAlone", E + "]", {}},

    // A control byte ends a sequence early and still counts.
    {"CtrlCInCsi", CSI + "1;" + "\x03", {kBreak}},
    {"CtrlCInSs3", SS3 + "\x03", {kBreak}},
    {"CtrlCInLinuxF", CSI + "[\x03", {kBreak}},
    {"CtrlCAfterIntermediate", CSI + "2 \x03", {kBreak}},
    {"EnterInCsi", CSI + "1\rx", {C(13), C('x')}},
    {"EscInCsi", CSI + "1;" + CSI + "A", {X(72)}},
    {"DelInCsi", CSI + "1\x7f", {C(8)}},
    {"Utf8InCsi", CSI + "1\xC3\xA9", {C(130)}},

    // UTF-8 into CP437.
    {"Utf8Latin", "\xC3\xA9\xC3\xBC\xC2\xA3\xC3\xBF", {C(130), C(129), C(156), C(152)}},
    {"Utf8Box", "\xE2\x96\x91\xE2\x96\x88\xE2\x95\x90", {C(176), C(219), C(205)}},
    {"Utf8Greek", "\xCE\xB1\xC3\x9F\xC2\xB5", {C(224), C(225), C(230)}},
    {"Utf8Nbsp", "\xC2\xA0", {C(255)}},
    // Euro, an emoji, the smiley (a picture of code 1, not of the upper half),
    // the section sign (likewise) and a C1 control have no upper-half byte.
    {"Utf8WithoutCp437",
     "\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x98\xBA\xC2\xA7\xC2\x85"
     "a",
     {C('a')}},
    {"Utf8LeadThenAscii", "\xC3"s + "a", {C('a')}},
    {"Utf8CutThreeByte", "\xE2\x96"s + "a", {C('a')}},
    {"Utf8CutFourByte", "\xF0\x9F\x98"s + "a", {C('a')}},
    {"Utf8StrayContinuation", "\x80\xBF"s + "a", {C('a')}},
    {"Utf8OverlongTwoByte", "\xC0\x80\xC1\xBF"s + "a", {C('a')}},
    // The last two are e-acute spelt long; it must not come through as 130.
    {"Utf8OverlongThreeByte", "\xE0\x80\x80\xE0\x9F\xBF\xE0\x83\xA9"s + "a", {C('a')}},
    {"Utf8OverlongFourByte", "\xF0\x8F\xBF\xBF\xF0\x80\x83\xA9"s + "a", {C('a')}},
    {"Utf8Surrogate", "\xED\xA0\x80\xED\xBF\xBF"s + "a", {C('a')}},
    {"Utf8AboveMax", "\xF4\x90\x80\x80\xF5\x80\x80\x80\xFF"s + "a", {C('a')}},
    {"Utf8LeadThenLead", "\xC3\xC3\xA9", {C(130)}},
    {"Utf8LeadThenEsc", "\xC3"s + CSI + "A", {X(72)}},
    {"Utf8CtrlC", "\xE2\x96\x03", {kBreak}},

    // Without UTF-8 only ASCII is a key.
    {"Bytes8BitIgnored", "\xC3\xA9\x82\xFF"s + "a", {C('a')}, false},
    {"EscWith8BitIgnored", E + "\xE9" + "c", {C('c')}, false},
    {"SequencesWithoutUtf8", CSI + "A" + E + "q" + "\x03", {X(72), X(16), kBreak}, false},
};

// Empty, because decode does the setting up. The class only ties Row to the two TEST_P bodies
// below, each of which runs for each row.
class KeyDecoderTable : public testing::TestWithParam<Row> {};

TEST_P(KeyDecoderTable, Whole) {
  const Row& row = GetParam();
  // Without splits the gap is never used: no time passes until the wait at the end of decode.
  EXPECT_EQ(decode(row.utf8, row.bytes, {}, 0ms), row.keys);
}

// However the bytes are split between reads, with up to just under the Esc
// wait between them, the keys are the same.
TEST_P(KeyDecoderTable, SplitAnywhere) {
  const Row& row = GetParam();
  // Starts at 1, since a split at 0 would only wait before the first byte. A row of one byte has
  // no inner split, so this test compares nothing for it and Whole alone covers it.
  for (std::size_t split = 1; split < row.bytes.size(); ++split) {
    // The longer gap is 49 ms. At 50 an ESC at the split would already have become an Esc key, and
    // the rest of its sequence would be read as text.
    for (const auto gap : {1ms, KeyDecoder::kEscTimeout - 1ms}) {
      // The braces make a vector holding the one index, not a vector of that many zeros.
      EXPECT_EQ(decode(row.utf8, row.bytes, {split}, gap), row.keys)
          << "split before byte " << split << ", " << gap.count() << " ms apart";
    }
  }
}

// The name function gives tests such as Families/KeyDecoderTable.Whole/CtrlC, so one row can be
// picked with a filter. Without it they would be numbered, and a row put in the middle would
// rename those after it.
INSTANTIATE_TEST_SUITE_P(Families, KeyDecoderTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// Unlike decode, lets no time pass and leaves pending bytes pending, so a test can look at the
// timer in the middle of a sequence.
void feed(KeyDecoder& decoder, const std::string& bytes, KeyQueue& queue) {
  for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), queue);
}

TEST(KeyDecoderTiming, LoneEscWaitsItsFullTime) {
  KeyDecoder decoder(true);
  KeyQueue queue;
  feed(decoder, E, queue);
  EXPECT_EQ(decoder.time_left(), KeyDecoder::kEscTimeout);
  // A negative or zero step must leave the wait as it is. If the -5 counted, 6 ms would be left
  // after the next two steps instead of 1.
  decoder.elapse(-5ms, queue);
  decoder.elapse(0ms, queue);
  decoder.elapse(20ms, queue);
  decoder.elapse(29ms, queue);
  EXPECT_TRUE(queue.empty()) << "49 ms of quiet is still too early";
  EXPECT_EQ(decoder.time_left(), 1ms);
  // Reaching the limit exactly is enough: 20 + 29 + 1 makes the full 50 ms.
  decoder.elapse(1ms, queue);
  EXPECT_EQ(drain(queue), std::vector<Key>{C(27)});
  EXPECT_EQ(decoder.time_left(), std::nullopt);
}

TEST(KeyDecoderTiming, ByteRestartsTheWait) {
  KeyDecoder decoder(true);
  KeyQueue queue;
  feed(decoder, E, queue);
  decoder.elapse(40ms, queue);
  feed(decoder, E, queue);  // the first is a lone Esc at once, the second waits afresh
  EXPECT_EQ(drain(queue), std::vector<Key>{C(27)});
  // The full wait again, not the 10 ms that the first ESC had left.
  EXPECT_EQ(decoder.time_left(), KeyDecoder::kEscTimeout);
  decoder.elapse(45ms, queue);
  feed(decoder, "[", queue);  // now a sequence: the longer wait applies
  EXPECT_EQ(decoder.time_left(), KeyDecoder::kSequenceTimeout);
  // The two pauses add up to 1800 ms, but each byte restarts the wait, so only a single pause
  // counts against the limit. Both must stay below kSequenceTimeout for the sequence to survive.
  decoder.elapse(900ms, queue);
  feed(decoder, "1;5", queue);
  decoder.elapse(900ms, queue);
  feed(decoder, "A", queue);
  // The pieces join into CSI 1;5A, which is Ctrl with cursor up.
  EXPECT_EQ(drain(queue), std::vector<Key>{X(141)});
  EXPECT_EQ(decoder.time_left(), std::nullopt);
}

TEST(KeyDecoderTiming, UnfinishedSequenceDroppedAfterItsWait) {
  // One start for each place a sequence can stop: after either introducer, among the parameters,
  // after the second bracket of a Linux function key, and after an intermediate byte.
  for (const std::string& start : {CSI, SS3, CSI + "1;", CSI + "[", CSI + "2 "}) {
    KeyDecoder decoder(true);
    KeyQueue queue;
    feed(decoder, start, queue);
    decoder.elapse(KeyDecoder::kSequenceTimeout - 1ms, queue);
    EXPECT_EQ(decoder.time_left(), 1ms);
    decoder.elapse(1ms, queue);
    // Dropped without a trace: the ESC that began it does not come out late as an Esc key.
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    // A is chosen because it would finish several of these starts. Had the state lived on, CSI
    // would give X(72) and CSI [ would give X(59) instead of the letter.
    feed(decoder, "A", queue);  // after the drop this is text again
    // The substr leaves the ESC out of the message, so a failure prints no live escape sequence.
    EXPECT_EQ(drain(queue), std::vector<Key>{C('A')}) << start.substr(1);
  }
}

// An introducer waits only the Esc wait for a body to begin; then the
// string waits for each next byte as long as a sequence does.
TEST(KeyDecoderTiming, IntroducerWaitsTheEscWaitForABody) {
  // For each introducer, the keys it gives when no body follows in time. An empty list means that
  // its Alt combination is no known key and is dropped.
  const struct {
    char letter;
    std::vector<Key> alone;
  } introducers[] = {{']', {}}, {'P', {X(25)}}, {'_', {}}, {'^', {}}, {'X', {X(45)}}};
  for (const auto& [letter, alone] : introducers) {
    KeyDecoder decoder(true);
    KeyQueue queue;
    feed(decoder, E + letter, queue);
    EXPECT_EQ(decoder.time_left(), KeyDecoder::kEscTimeout);
    decoder.elapse(KeyDecoder::kEscTimeout - 1ms, queue);
    feed(decoder, "1", queue);  // just in time: a body
    EXPECT_EQ(decoder.time_left(), KeyDecoder::kSequenceTimeout);
    decoder.elapse(KeyDecoder::kSequenceTimeout - 1ms, queue);
    feed(decoder, ";", queue);
    decoder.elapse(KeyDecoder::kSequenceTimeout - 1ms, queue);
    // This ESC may be the first half of ST. It keeps the long sequence wait, not the Esc wait, or
    // the backslash after the next pause would come too late to end the string.
    feed(decoder, E, queue);
    decoder.elapse(KeyDecoder::kSequenceTimeout - 1ms, queue);
    feed(decoder, "\\", queue);
    // The whole string has gone: no Alt key for the introducer, no Esc for the ESC of ST and no
    // text from the body.
    EXPECT_TRUE(queue.empty()) << letter;
    EXPECT_EQ(decoder.time_left(), std::nullopt);

    // The same decoder goes on, which also shows that a finished string leaves nothing behind to
    // change how the next introducer is read.
    feed(decoder, E + letter, queue);
    decoder.elapse(KeyDecoder::kEscTimeout, queue);
    EXPECT_EQ(drain(queue), alone) << letter;
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    feed(decoder, "1", queue);  // too late for a body: text
    EXPECT_EQ(drain(queue), std::vector<Key>{C('1')}) << letter;
  }
}

TEST(KeyDecoderTiming, UnfinishedStringDroppedAfterItsWait) {
  // In the body, and after an ESC that may begin ST.
  for (const std::string& start : {E + "]4;1", E + "P1$r", E + "_" + E}) {
    KeyDecoder decoder(true);
    KeyQueue queue;
    feed(decoder, start, queue);
    decoder.elapse(KeyDecoder::kSequenceTimeout - 1ms, queue);
    EXPECT_EQ(decoder.time_left(), 1ms);
    decoder.elapse(1ms, queue);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    feed(decoder, "A", queue);  // after the drop this is text again
    EXPECT_EQ(drain(queue), std::vector<Key>{C('A')}) << start.substr(1);
  }
}

TEST(KeyDecoderTiming, IncompleteUtf8DroppedAfterEscWait) {
  KeyDecoder decoder(true);
  KeyQueue queue;
  feed(decoder, "\xE2\x96", queue);
  // A cut character gets the short wait, not the one for sequences.
  EXPECT_EQ(decoder.time_left(), KeyDecoder::kEscTimeout);
  decoder.elapse(KeyDecoder::kEscTimeout - 1ms, queue);
  feed(decoder, "\x91", queue);  // just in time
  // E2 96 91 is U+2591, which is byte 176 in code page 437.
  EXPECT_EQ(drain(queue), std::vector<Key>{C(176)});

  feed(decoder, "\xC3", queue);
  decoder.elapse(KeyDecoder::kEscTimeout, queue);
  EXPECT_EQ(decoder.time_left(), std::nullopt);
  // In time, C3 A9 would have made C(130). The a after it proves that the late byte was dropped
  // alone and took nothing with it.
  feed(decoder, "\xA9", queue);  // too late: a stray continuation byte
  feed(decoder, "a", queue);
  EXPECT_EQ(drain(queue), std::vector<Key>{C('a')});
}

TEST(KeyDecoderTiming, CompleteKeysNeedNoWait) {
  // Each entry makes exactly one key, so a size of 1 right after feeding shows that it came
  // without waiting.
  for (const std::string& bytes :
       {"a"s, "\x03"s, "\x00"s, CSI + "A", CSI + "15;5~", SS3 + "P", E + "x", "\xC3\xA9"s, CSI + "[A"}) {
    KeyDecoder decoder(true);
    KeyQueue queue;
    feed(decoder, bytes, queue);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(decoder.time_left(), std::nullopt) << "no timer at rest";
    // With no timer running, even the longest elapse must add no key.
    decoder.elapse(std::chrono::milliseconds::max(), queue);
    EXPECT_EQ(queue.size(), 1u);
  }
  // A decoder that has read nothing has no timer either, here without UTF-8.
  KeyDecoder fresh(false);
  EXPECT_EQ(fresh.time_left(), std::nullopt);
}

TEST(KeyDecoderTiming, HugeElapseFiresOnce) {
  KeyDecoder decoder(true);
  KeyQueue queue;
  feed(decoder, E, queue);
  // Spends part of the wait first, so that adding the next step to it would overflow: 10 ms +
  // max() does not fit the signed count. The third call checks that the expired wait does not fire
  // again.
  decoder.elapse(10ms, queue);
  decoder.elapse(std::chrono::milliseconds::max(), queue);
  decoder.elapse(std::chrono::milliseconds::max(), queue);
  EXPECT_EQ(drain(queue), std::vector<Key>{C(27)});
}

TEST(KeyDecoderTiming, ResetForgetsWhatIsHalfRead) {
  for (const std::string& start : {E, CSI + "1;", "\xE2\x96"s}) {
    KeyDecoder decoder(true);
    KeyQueue queue;
    feed(decoder, start, queue);
    // Unlike a timeout, reset gives no key for what it drops: the lone ESC, which would have
    // become C(27), must vanish as well.
    decoder.reset();
    EXPECT_EQ(decoder.time_left(), std::nullopt);
    // Waits after the reset, to catch a decoder that only hides its timer and still holds the
    // bytes. A remembered ESC would give C(27) here, or turn the A below into X(30).
    decoder.elapse(KeyDecoder::kSequenceTimeout, queue);
    feed(decoder, "A", queue);
    EXPECT_EQ(drain(queue), std::vector<Key>{C('A')});
  }
}

}  // namespace
