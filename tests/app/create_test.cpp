// Making a new word file.

#include "files.h"
#include "session.h"

namespace {

using Create = Session;

struct FileCase {
  const char* name;
  std::vector<Key> keys;  // after "1", the name "w" and Enter
  std::string bytes;      // of w.dat afterwards
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

// The first word is taken without a question, so a script goes word, Enter, answer, and only then
// the next word. The entry that is cut has 21 letters and loses its u.
const FileCase kFileCases[] = {
    {"OneWordThenN", Script().type("cat\rN"), "cat\r\n"},
    {"EntryIsCutTo20Characters", Script().type("abcdefghijklmnopqrstu\rN"), "abcdefghijklmnopqrst\r\n"},
    {"EnterAloneStoresAnEmptyWord", Script().type("\rYdog\rN"), "\r\ndog\r\n"},
    {"LowerCaseAnswersCount", Script().type("a\ryb\rn"), "a\r\nb\r\n"},
    {"OtherKeysAtTheQuestionAreIgnored", Script().type("a\rq1\r \x1b").extended(72).type("N"), "a\r\n"},
    // The zero of a two-code key is no answer; its second code is.
    {"SecondCodeOfATwoCodeKeyAnswers", Script().type("a\r").extended('H').extended('y').type("b\r").extended('N'),
     "a\r\nb\r\n"},
    {"LineEditingBeforeEnter", Script().type("cax\bt\rN"), "cat\r\n"},
};

class CreateFile : public Session, public testing::WithParamInterface<FileCase> {};

TEST_P(CreateFile, WritesTheTypedWords) {
  std::vector<Key> keys = Script().type("1w\r");
  for (const Key k : GetParam().keys) keys.push_back(k);
  run(keys);
  // An empty status means that the program had not ended when the keys ran out; it was waiting at
  // the menu.
  EXPECT_FALSE(exit_status_);
  EXPECT_EQ(device_->keys_left(), 0u);
  EXPECT_EQ(bytes_of("w.dat"), GetParam().bytes);
  EXPECT_EQ(rows(), menu_rows());  // back at the menu
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateFile, testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The question has 30 characters and a blank behind it, so the cursor waits in column 32.
TEST_F(Create, EntryScreenLayout) {
  run(Script().type("1w\rcat\r"));
  std::vector<std::string> expected(25);
  expected[0] = "Entry number 1: cat";
  expected[2] = "Do you want to enter any more?";
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(cursor(), std::make_pair(32, 3));
}

TEST_F(Create, KeysThatAreNoAnswerChangeNothingOnTheScreen) {
  run(Script().type("1w\rcat\r"));
  const auto before = rows();
  run(Script().type("1w\rcat\rxz\r0"));
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(cursor(), std::make_pair(32, 3));
}

// The heading's 16 characters and a blank put the cursor in column 18, one further than for a
// one-digit number.
TEST_F(Create, EntryTenMovesTheCursorToColumn18) {
  Script script;
  script.type("1w\r");
  for (int i = 1; i <= 9; ++i) script.type("x\rY");
  run(script);
  EXPECT_EQ(screen_row(1), "Entry number 10:");
  EXPECT_EQ(cursor(), std::make_pair(18, 1));
}

// The script stops before any word is typed: the old lines are lost by entering the name alone.
TEST_F(Create, AnExistingFileIsEmptiedAsSoonAsTheNameIsEntered) {
  put_bytes("old.dat", "one\r\ntwo\r\n");
  run(Script().type("1old\r"));
  EXPECT_EQ(bytes_of("old.dat"), "");
  EXPECT_EQ(screen_row(1), "Entry number 1:");
}

// The last Y is used up as an answer, yet no entry 51 follows, and the 50 words are saved as they
// are after an N.
TEST_F(Create, AYesAfterThe50thEntryEndsTheInput) {
  Script script;
  script.type("1w\r");
  for (int i = 1; i <= 50; ++i) script.type('w' + std::to_string(i) + "\rY");
  run(script);
  EXPECT_EQ(device_->keys_left(), 0u);
  EXPECT_EQ(bytes_of("w.dat"), numbered_lines(50));
  EXPECT_EQ(rows(), menu_rows());  // back at the menu
  EXPECT_EQ(HOWMANY, 50);
}

// The word first was entered and followed by a Y, but it is not in the file. Add has each word in
// the file before its next question; here a break loses the words entered so far.
TEST_F(Create, CtrlBreakWhileTypingAWordLeavesAnEmptyFile) {
  run(Script().type("1w\rfirst\rYsec").ctrl_break());
  EXPECT_EQ(exit_status_, 255);
  EXPECT_EQ(screen_row(1), "Entry number 2: sec^C");
  EXPECT_EQ(bytes_of("w.dat"), "");
}

}  // namespace
