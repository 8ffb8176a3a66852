// Showing a word file page by page.

#include "files.h"
#include "session.h"

namespace {

using Display = Session;

const std::string kReminder = "         Press <RETURN> to continue";

// Words "w1" ... "wN" on rows 1, 3, 5 ... and the reminder on row 25.
std::vector<std::string> page(int first, int last) {
  std::vector<std::string> expected(25);
  for (int i = first; i <= last; ++i) expected[2 * static_cast<std::size_t>(i - first)] = 'w' + std::to_string(i);
  expected[24] = kReminder;
  return expected;
}

TEST_F(Display, TwelveWordsMakeTwoPages) {
  put_bytes("w.dat", numbered_lines(12));
  run(Script().type("3w\r"));
  EXPECT_EQ(rows(), page(1, 11));
  EXPECT_EQ(cursor(), std::make_pair(1, 23));
  run(Script().type("3w\rx"));
  EXPECT_EQ(rows(), page(12, 12));
  EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

TEST_F(Display, ExactlyElevenWordsPauseThenWaitOnAnEmptyWindow) {
  put_bytes("w.dat", numbered_lines(11));
  run(Script().type("3w\r"));
  EXPECT_EQ(rows(), page(1, 11));
  run(Script().type("3w\r "));
  EXPECT_EQ(rows(), page(1, 0));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Display, EmptyFileWaitsForEnterAtTheTop) {
  put_bytes("w.dat", "");
  run(Script().type("3w\r"));
  EXPECT_EQ(rows(), page(1, 0));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Display, OnlyEnterEndsTheFinalWaitAndTheMenuComesBackOnAFullScreen) {
  put_bytes("w.dat", numbered_lines(2));
  run(Script().type("3w\rab").key(Key::character(27)).type("cd"));
  EXPECT_EQ(screen_row(5), "cd");  // keys before Enter are echoed and edited
  EXPECT_EQ(cursor(), std::make_pair(3, 5));
  run(Script().type("3w\rab\r"));
  EXPECT_EQ(screen_row(25), "");
  EXPECT_EQ(rows(), menu_rows());  // back at the menu
  EXPECT_EQ(console_screen().WINDMAX, (Corner{79, 24}));
}

TEST_F(Display, AnEightyCharacterWordLeavesAnEmptyRow) {
  const std::string word(80, 'x');
  put_bytes("w.dat", word + "\r\nnext\r\n");
  run(Script().type("3w\r"));
  EXPECT_EQ(screen_row(1), word);
  EXPECT_EQ(screen_row(2), "");
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(screen_row(4), "next");
}

TEST_F(Display, ALineOf300CharactersShows255) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  put_bytes("w.dat", line + "\r\nnext\r\n");
  run(Script().type("3w\r"));
  EXPECT_EQ(screen_row(1), line.substr(0, 80));
  EXPECT_EQ(screen_row(4), line.substr(240, 15));
  EXPECT_EQ(screen_row(6), "next");
}

TEST_F(Display, LongWordsScrollTheWindowAndLeaveRow25) {
  // Eight words of two full rows each: four rows a word, 32 in all, so the
  // window has scrolled by nine rows.
  std::string bytes;
  for (char c = 'a'; c <= 'h'; ++c) bytes += std::string(160, c) + "\r\n";
  put_bytes("w.dat", bytes);
  run(Script().type("3w\r"));
  EXPECT_EQ(screen_row(1), std::string(80, 'c'));
  EXPECT_EQ(screen_row(20), std::string(80, 'h'));
  EXPECT_EQ(screen_row(21), std::string(80, 'h'));
  EXPECT_EQ(screen_row(24), "");
  EXPECT_EQ(screen_row(25), kReminder);
  EXPECT_EQ(cursor(), std::make_pair(1, 24));
}

TEST_F(Display, TwoCodeKeyAtAPauseEndsThatPauseAndTheNext) {
  put_bytes("w.dat", numbered_lines(22));
  run(Script().type("3w\r").extended(59));
  EXPECT_EQ(rows(), page(1, 0));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(YN, 59);
}

TEST_F(Display, SecondCodeLeftOverIsDroppedByTheFinalWait) {
  put_bytes("w.dat", numbered_lines(11));
  run(Script().type("3w\r").extended('2').type("\r"));
  // Back at the menu with the second code gone: '2' would have chosen "Add".
  EXPECT_EQ(rows(), menu_rows());  // back at the menu
  EXPECT_EQ(device_->keys_left(), 0u);
}

TEST_F(Display, PausesComeEveryElevenWordsOfALongFile) {
  put_bytes("w.dat", numbered_lines(40));
  run(Script().type("3w\rabc"));
  EXPECT_EQ(rows(), page(34, 40));
}

}  // namespace
