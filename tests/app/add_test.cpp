// Adding words to an existing word file.

#include "files.h"
#include "session.h"

namespace {

using Add = Session;

// The script runs out at the question, so these rows are what the waiting program shows: 200 - 3 =
// 197, with the cursor below the question, not behind it.
TEST_F(Add, RoomLineAndQuestion) {
  put_bytes("w.dat", numbered_lines(3));
  run(Script().type("2w\r"));
  std::vector<std::string> expected(25);
  expected[0] = "There is room for 197 more entries.";
  expected[1] = "Do you wish to enter another word?";
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

// Column 18 follows from the prompt's 14 characters, its blank included, and the 3 of emu.
TEST_F(Add, AWordIsInTheFileBeforeTheNextPass) {
  put_bytes("w.dat", "cat\r\ndog\r\n");
  run(Script().type("2w\rYemu"));
  EXPECT_EQ(screen_row(3), "Enter a word: emu");
  EXPECT_EQ(cursor(), std::make_pair(18, 3));
  // The first run never got its Enter, so w.dat still holds two words here and emu is added just
  // once.
  run(Script().type("2w\rYemu\r"));
  // The program now waits at the next pass's question; the file is complete.
  EXPECT_EQ(bytes_of("w.dat"), "cat\r\ndog\r\nemu\r\n");
  EXPECT_EQ(screen_row(1), "There is room for 197 more entries.");
  EXPECT_EQ(screen_row(3), "");
}

// Unlike an entry in Create, which is cut to 20 characters, an added word keeps all 100.
TEST_F(Add, ALongWordIsAddedInFull) {
  const std::string word(100, 'q');
  put_bytes("w.dat", "");
  run(Script().type("2w\rY" + word + "\rN"));
  EXPECT_EQ(bytes_of("w.dat"), word + "\r\n");
}

struct RoomCase {
  const char* name;
  std::string bytes;  // w.dat before
  std::string room;   // the room line's number
  // Googletest prints a case through this, so a failure shows its name and not a dump of its
  // bytes.
  friend void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }
};

// The room is 200 less the lines before a Ctrl-Z, but not below 0: 250 lines give 0, not -50. An
// unfinished last line counts as a line. The last literal is split because the b after \x1a would
// be read as another hex digit.
const RoomCase kRoomCases[] = {
    {"EmptyFile", "", "200"},
    {"OneLine", "cat\r\n", "199"},
    {"EmptyLinesCount", "\r\n\r\n", "198"},
    {"LastLineWithoutLineEnd", "cat\r\ndog", "198"},
    {"TwoHundredLines", numbered_lines(200), "0"},
    {"MoreThanTwoHundredLines", numbered_lines(250), "0"},
    {"ReadingStopsAtCtrlZ",
     "a\r\n\x1a"
     "b\r\nc\r\n",
     "199"},
};

class AddRoom : public Session, public testing::WithParamInterface<RoomCase> {};

TEST_P(AddRoom, IsShown) {
  put_bytes("w.dat", GetParam().bytes);
  run(Script().type("2w\r"));
  EXPECT_EQ(screen_row(1), "There is room for " + GetParam().room + " more entries.");
}

INSTANTIATE_TEST_SUITE_P(Cases, AddRoom, testing::ValuesIn(kRoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AppendCase {
  const char* name;
  std::string before;
  std::vector<Key> keys;  // after "2w" and Enter
  std::string after;
  friend void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }
};

const AppendCase kAppendCases[] = {
    {"NLeavesTheFileUnchanged", "cat\r\ndog\r\n", Script().type("N"), "cat\r\ndog\r\n"},
    {"NStillCutsATrailingCtrlZ", "cat\r\n\x1a", Script().type("n"), "cat\r\n"},
    {"AWordJoinsALastLineWithoutLineEnd", "cat\r\ndog", Script().type("Yemu\rN"), "cat\r\ndogemu\r\n"},
    {"TwoHundredLinesStillTakeAWord", numbered_lines(200), Script().type("Yw201\rN"), numbered_lines(201)},
    {"OtherKeysAndTwoCodeKeysAtTheQuestion", "",
     Script().type("x\r").extended(72).extended('y').type("a\r").extended('N'), "a\r\n"},
    {"SeveralWordsInOneVisit", "", Script().type("Ya\rYb\ryc\rN"), "a\r\nb\r\nc\r\n"},
};

class AddAppend : public Session, public testing::WithParamInterface<AppendCase> {};

TEST_P(AddAppend, FileAfterwards) {
  put_bytes("w.dat", GetParam().before);
  std::vector<Key> keys = Script().type("2w\r");
  for (const Key k : GetParam().keys) keys.push_back(k);
  run(keys);
  EXPECT_EQ(device_->keys_left(), 0u);
  EXPECT_EQ(bytes_of("w.dat"), GetParam().after);
  EXPECT_EQ(rows(), menu_rows());  // back at the menu
}

INSTANTIATE_TEST_SUITE_P(Cases, AddAppend, testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In j.dat the a joins cat as cata, still one line, so the room stays at 199.
TEST_F(Add, TheRoomGoesDownAfterEachWordButNotForAJoinedLine) {
  put_bytes("w.dat", "cat\r\n");
  run(Script().type("2w\rYa\r"));
  EXPECT_EQ(screen_row(1), "There is room for 198 more entries.");
  put_bytes("j.dat", "cat");
  run(Script().type("2j\rYa\r"));
  EXPECT_EQ(screen_row(1), "There is room for 199 more entries.");
}

}  // namespace
