/*
 * Checks a line editor by feeding it keys one at a time and comparing the text it holds, the bytes
 * it echoes and whether the line ended. A table of rows drives one parameterised test, which
 * starts a new editor for each row with that row's previous line. A separate test covers echo
 * added to a string that already has content.
 */
#include "line_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::vector<Key> typed(const std::string& chars) {
  std::vector<Key> keys;
  // The cast keeps bytes from 0x80 up in the range 128 to 255 where char is signed.
  for (const char c : chars) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Wipes one character on screen: step back, overwrite with a space, step back again.
const std::string kErase = "\b \b";

std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Row {
  const char* name;
  std::vector<Key> keys;
  // The line that recall draws on, by position: after "xy", \x04 takes index 2 of "hello", giving
  // "xyl".
  std::string previous;
  std::string text;
  std::string echo;
  // Stays false in rows that leave it out, which are those without a final \r.
  bool ended = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// As long as a line may get: further keys add neither text nor echo. Must stand above the table,
// as must kErase, since these strings are built in order of definition.
const std::string k126(126, 'x');

// A hex escape swallows every hex digit after it, so a literal is split where a letter such as 'a'
// or 'c' follows one. The s suffix keeps the zero byte, which would otherwise end the string.
const Row kRows[] = {
    {"Typed", typed("abc\r"), "", "abc", "abc\r\n", true},
    {"EnterOnly", typed("\r"), "", "", "\r\n", true},
    {"Backspace", typed("abc\b"), "", "ab", "abc" + kErase},
    {"CtrlSErasesOne", typed("abc\x13"), "", "ab", "abc" + kErase},
    {"EraseOnEmptyIsSilent",
     typed("\b\x13"
           "a"),
     "", "a", "a"},
    {"BackspacePastStart", typed("a\b\b"), "", "", "a" + kErase},
    {"EscErasesAll", typed("abc\x1b"), "", "", "abc" + times(3, kErase)},
    {"CtrlAErasesAll",
     typed("ab\x01"
           "c"),
     "", "c", "ab" + times(2, kErase) + "c"},
    {"EscOnEmptyIsSilent", typed("\x1b\x01"), "", "", ""},
    {"CtrlDBringsOne", typed("\x04\x04"), "hello", "he", "he"},
    {"CtrlDTakesCharAtLength", typed("xy\x04"), "hello", "xyl", "xyl"},
    {"CtrlDPastPrevious", typed("hello!\x04"), "hello", "hello!", "hello!"},
    {"CtrlDNoPrevious", typed("\x04"), "", "", ""},
    {"CtrlFBringsAll", typed("\x06"), "hello", "hello", "hello"},
    {"CtrlFBringsRest", typed("HE\x06\r"), "hello", "HEllo", "HEllo\r\n", true},
    {"CtrlFAfterEraseAll", typed("abc\x1b\x06"), "hello", "hello", "abc" + times(3, kErase) + "hello"},
    {"CtrlFNothingLeft", typed("hello\x06"), "hi", "hello", "hello"},
    {"RecallThenEdit",
     typed("\x06\b\x04"
           "!"),
     "hello", "hello!", "hello" + kErase + "o!"},
    {"CapIgnoresMore", typed(k126 + "yz"), "", k126, k126},
    {"CapThenEraseAllowsOne", typed(k126 + "\by"), "", k126.substr(1) + "y", k126 + kErase + "y"},
    {"CtrlFStopsAtCap", typed("ab\x06"), std::string(126, 'p'), "ab" + std::string(124, 'p'),
     "ab" + std::string(124, 'p')},
    {"CtrlDAtCap", typed(k126 + "\x04"), std::string(127, 'p'), k126, k126},
    {"LongPreviousIsCut", typed("\x06"), std::string(200, 'q'), std::string(126, 'q'), std::string(126, 'q')},
    {"OtherControlsIgnored", typed("\x02\x03\x07\x09\x0a\x1a\x1f"s + "\x00"s + "a"), "", "a", "a"},
    {"KeysWithoutCharIgnored",
     std::vector<Key>{Key::extended(72), Key::extended(83), Key::extended(3), Key::extended(13), Key::ctrl_break()} +
         typed("a"),
     "hello", "a", "a"},
    {"AllTextBytes", typed("\x20\x7e\x7f\x80\xff"), "", "\x20\x7e\x7f\x80\xff", "\x20\x7e\x7f\x80\xff"},
};

class LineEditorTable : public testing::TestWithParam<Row> {};

TEST_P(LineEditorTable, TextAndEcho) {
  const Row& row = GetParam();
  LineEditor editor(row.previous);
  std::string echo;
  bool ended = false;
  for (std::size_t i = 0; i < row.keys.size(); ++i) {
    ended = editor.take(row.keys[i], echo);
    if (ended) {
      // For "abc\r" the end comes at i = 3, and 3 + 1 matches the four keys.
      EXPECT_EQ(i + 1, row.keys.size()) << "the line ended before its last key";
      break;
    }
  }
  EXPECT_EQ(ended, row.ended);
  EXPECT_EQ(editor.text(), row.text);
  EXPECT_EQ(echo, row.echo);
}

// Row names become test names, so they must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// The editor appends to the echo it is given rather than replacing it.
TEST(LineEditor, EchoIsAppended) {
  LineEditor editor("");
  std::string echo = "> ";
  editor.take(Key::character('a'), echo);
  editor.take(Key::character('\r'), echo);
  EXPECT_EQ(echo, "> a\r\n");
}

}  // namespace
