// --edit's round trip over bytes: which word files the text can give back
// unchanged, the text they become, and the edited text's lines as words.

#include "edit_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks the conversions behind --edit in both directions. round_trip_fault looks at a word file's
// raw bytes and gives the first line that could not come back, text_of_words turns the file into
// LF text, and word_faults turns edited text back into words while collecting its faults. Two
// tables drive the parameterised suites, and the last test chains all three functions and compares
// the rebuilt file with the one it began with.
struct FaultCase {
  const char* name;
  std::string bytes;
  std::optional<LineFault> fault;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// Must stay above kFaultCases, which copies it while the file's globals are initialised in order.
// It is the longest line that passes; one more 'a' makes the 256 that is refused.
const std::string kLine255 = std::string(255, 'a');

// Lines count from 1, and nullopt means no fault. The Ctrl-Z literal is split before "dog" because
// d is a hex digit and would be read into the \x1a escape. ANul gives its length, 5, as a string
// built from the bare literal would end at the NUL.
const FaultCase kFaultCases[] = {
    {"AnEmptyFile", "", std::nullopt},
    {"Words", "cat\r\ndog\r\n", std::nullopt},
    {"EmptyWords", "\r\n\r\n", std::nullopt},
    {"ALastLineWithoutItsEnd", "cat\r\ndog", std::nullopt},
    {"ACtrlZAsTheLastByte", "cat\r\n\x1a", std::nullopt},
    {"TheUpperHalf", "caf\x82\r\n\xff\x80\r\n", std::nullopt},
    {"ALineOf255", kLine255 + "\r\n", std::nullopt},
    {"ALineOf256", "cat\r\n" + kLine255 + "a\r\n", LineFault{2, "is longer than 255 characters"}},
    {"ALongLastLineWithoutItsEnd", std::string(300, 'b'), LineFault{1, "is longer than 255 characters"}},
    {"BytesBehindACtrlZ",
     "cat\r\n\x1a"
     "dog\r\n",
     LineFault{2, "has bytes behind a Ctrl-Z end mark"}},
    {"ACtrlZInALine", "cat\r\nd\x1aog", LineFault{2, "has bytes behind a Ctrl-Z end mark"}},
    {"ACrAlone", "cat\r\ndog\remu\r\n", LineFault{2, "ends in CR alone, not CR LF"}},
    {"ACrAloneAtTheEnd", "cat\r", LineFault{1, "ends in CR alone, not CR LF"}},
    {"AnLfAlone", "cat\r\ndog\r\nemu\nfox\r\n", LineFault{3, "ends in LF alone, not CR LF"}},
    {"AnLfFileAtItsFirstLine", "cat\ndog\n", LineFault{1, "ends in LF alone, not CR LF"}},
    {"ATab", "a\tb\r\n", LineFault{1, "holds the control byte TAB"}},
    {"AnEscape", "ok\r\n\x1b[2J\r\n", LineFault{2, "holds the control byte ESC"}},
    {"ANul", std::string("a\0b\r\n", 5), LineFault{1, "holds the control byte NUL"}},
    {"Del", "\x7f\r\n", LineFault{1, "holds the control byte DEL"}},
};

class RoundTripFault : public testing::TestWithParam<FaultCase> {};

TEST_P(RoundTripFault, NamesTheFirstLineThatWouldNotComeBack) {
  EXPECT_EQ(round_trip_fault(GetParam().bytes), GetParam().fault);
}

// Generic, so that both tables can share it; gtest needs each name to be unique in its suite and
// free of spaces and punctuation.
auto name_of = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, RoundTripFault, testing::ValuesIn(kFaultCases), name_of);

// The flag picks the text's encoding: with true, byte 82 becomes the two bytes C3 A9, with false
// it stays as it is. A final Ctrl-Z is left out of the text.
TEST(TextOfWords, OneWordALineAsTheScreenShowsIt) {
  EXPECT_EQ(text_of_words("", true), "");
  EXPECT_EQ(text_of_words("cat\r\ndog\r\n", true), "cat\ndog\n");
  EXPECT_EQ(text_of_words("cat\r\ndog", true), "cat\ndog\n") << "every line gets its LF";
  EXPECT_EQ(text_of_words("\r\n\r\n", true), "\n\n");
  EXPECT_EQ(text_of_words("cat\r\n\x1a", true), "cat\n");
  EXPECT_EQ(text_of_words("caf\x82\r\n\xe1\xff\r\n", true), "caf\xc3\xa9\n\xc3\x9f\xc2\xa0\n");
  EXPECT_EQ(text_of_words("caf\x82\r\n", false), "caf\x82\n");
}

struct WordsCase {
  const char* name;
  std::string text;
  bool utf8;
  std::vector<std::string> words;  // when no line is at fault
  std::vector<LineFault> faults;
  friend void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }
};

// Gives count characters but twice as many bytes: 126 of them are 252 bytes of text, yet pass, so
// the word limit counts characters.
std::string e_acute(int count) {
  std::string e;
  for (int i = 0; i < count; ++i) e += "\xc3\xa9";
  return e;
}

// Byte positions count from 1 too: in "ab\xc3(" the C3 lacks its continuation byte, hence byte 3.
const WordsCase kWordsCases[] = {
    {"Lines", "cat\ndog\n", true, {"cat", "dog"}, {}},
    {"TheLastLineEndIsOptional", "cat\ndog", true, {"cat", "dog"}, {}},
    {"CrLfLineEnds", "cat\r\ndog\r\n", true, {"cat", "dog"}, {}},
    {"NoTextNoWords", "", true, {}, {}},
    {"AnEmptyLineIsAnEmptyWord", "cat\n\ndog\n", true, {"cat", "", "dog"}, {}},
    {"Utf8ToCodePage437", "caf\xc3\xa9\n", true, {"caf\x82"}, {}},
    {"WithoutUtf8TheBytes", "caf\x82\n", false, {"caf\x82"}, {}},
    // Some editors start a UTF-8 text with a byte-order mark; it is no part
    // of the first word. Anywhere else it is a character a word cannot hold.
    {"AByteOrderMarkAtTheStartIsDropped",
     "\xef\xbb\xbf"
     "cat\ndog\n",
     true,
     {"cat", "dog"},
     {}},
    {"AByteOrderMarkLaterIsRefused",
     "cat\n\xef\xbb\xbf"
     "dog\n",
     true,
     {},
     {{2, "the word holds U+FEFF (BOM), which cannot be stored in a word file (it holds only the PC character set)"}}},
    {"WithoutUtf8TheMarkIsItsBytes",
     "\xef\xbb\xbf"
     "cat\n",
     false,
     {"\xef\xbb\xbf"
      "cat"},
     {}},
    {"126CharactersOfTwoBytes", e_acute(126) + "\n", true, {std::string(126, '\x82')}, {}},
    {"127CharactersAreRefusedNotCut",
     "ok\n" + std::string(127, 'q') + "\n",
     true,
     {"ok", std::string(127, 'q')},
     {{2, "the word is 127 characters long; a word holds at most 126"}}},
    {"InvalidUtf8", "ok\nab\xc3(\n", true, {"ok", ""}, {{2, "the word is not UTF-8 at byte 3 (\\xC3)"}}},
    {"OutsideCodePage437",
     "\xe2\x82\xac\n",
     true,
     {""},
     {{1,
       "the word holds U+20AC '\xe2\x82\xac', which cannot be stored in a word file (it holds only the PC character "
       "set)"}}},
    {"ALoneCr", "a\rb\n", true, {""}, {{1, "the word holds the control character CR, which cannot be typed"}}},
    {"EveryBadLine",
     "a\tb\nok\n" + std::string(130, 'x') + "\n\xff\n",
     true,
     {"", "ok", std::string(130, 'x'), ""},
     {{1, "the word holds the control character TAB, which cannot be typed"},
      {3, "the word is 130 characters long; a word holds at most 126"},
      {4, "the word is not UTF-8 at byte 1 (\\xFF)"}}},
};

class WordFaults : public testing::TestWithParam<WordsCase> {};

TEST_P(WordFaults, EveryLineCheckedAsATypedWord) {
  const WordsCase& c = GetParam();
  std::vector<std::string> words;
  EXPECT_EQ(word_faults(c.text, c.utf8, words), c.faults);
  // The words listed in a row with faults are not compared.
  if (c.faults.empty()) {
    EXPECT_EQ(words, c.words);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordFaults, testing::ValuesIn(kWordsCases), name_of);

// Every byte a word may hold, on both locales: the text of a file comes back
// as the file's own words.
TEST(EditRoundTrip, EveryWordByteComesBack) {
  std::string bytes;
  // Gives 223 bytes, 32 to 255 without DEL, which is refused.
  for (int b = 32; b < 256; ++b)
    if (b != 127) bytes += static_cast<char>(b);
  // Split since 223 characters exceed the 126 a word holds: the lines have 100 and 123, with an
  // empty word between them.
  const std::string file = bytes.substr(0, 100) + "\r\n\r\n" + bytes.substr(100) + "\r\n";
  ASSERT_EQ(round_trip_fault(file), std::nullopt);
  for (const bool utf8 : {true, false}) {
    std::vector<std::string> words;
    EXPECT_TRUE(word_faults(text_of_words(file, utf8), utf8, words).empty());
    std::string back;
    for (const std::string& w : words) back += w + "\r\n";
    // Exact equality works because the file ends in CR LF, as each rebuilt word does.
    EXPECT_EQ(back, file) << (utf8 ? "UTF-8" : "C");
  }
}

}  // namespace
