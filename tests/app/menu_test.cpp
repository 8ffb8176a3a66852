// The main menu and the file-name prompt.

#include <fstream>

#include "session.h"

namespace {

std::vector<std::string> menu_rows() {
  std::vector<std::string> rows(25);
  rows[6] = "    This program allows you to extend the vocabulary of LEXORIAN";
  rows[9] = "         1.  Make a new file";
  rows[11] = "         2.  Add to an existing file";
  rows[13] = "         3.  Display the contents of a file";
  rows[15] = "         4.  Quit";
  rows[18] = "    Enter the number of your choice.";
  return rows;
}

using Menu = Session;

TEST_F(Menu, IsDrawnExactlyWithTheCursorAtRow20) {
  run({});
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_FALSE(exit_status_);
}

TEST_F(Menu, KeysOtherThanOneToFourChangeNothing) {
  run(Script().type("aZ x\r\t\b5609").extended(72).extended(59).key(Key::character(27)));
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_EQ(device_->bells(), 0);
  EXPECT_FALSE(exit_status_);
}

TEST_F(Menu, QuitEndsWithZeroAndLeavesTheMenu) {
  run(Script().type("4"));
  EXPECT_EQ(exit_status_, 0);
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_EQ(device_->message(), "");
  EXPECT_EQ(device_->restores(), 1);
}

TEST_F(Menu, CtrlBreakShowsCaretCAndEndsWith255) {
  run(Script().type("x").ctrl_break().type("4"));
  EXPECT_EQ(exit_status_, 255);
  EXPECT_EQ(screen_row(20), "^C");
  EXPECT_EQ(cursor(), std::make_pair(1, 21));
  EXPECT_EQ(device_->message(), "");
  EXPECT_TRUE(device_->discarded_input());
}

TEST_F(Menu, CtrlBreakInATypedName) {
  run(Script().type("1ab").ctrl_break());
  EXPECT_EQ(exit_status_, 255);
  EXPECT_EQ(screen_row(1), "Enter filename: ab^C");
  EXPECT_EQ(cursor(), std::make_pair(1, 2));
}

TEST_F(Menu, TwoCodeKeyCountsItsSecondCodeAsAChoice) {
  // The zero is dropped; the second code '4' quits.
  run(Script().extended('4'));
  EXPECT_EQ(exit_status_, 0);
}

TEST_F(Menu, NamePromptWaitsAtColumn17AndEchoesTheName) {
  run(Script().type("1Words"));
  EXPECT_EQ(screen_row(1), "Enter filename: Words");
  EXPECT_EQ(screen_row(2), "");
  EXPECT_EQ(cursor(), std::make_pair(22, 1));
}

TEST_F(Menu, FileNameGetsDatAppended) {
  struct NameCase {
    std::string typed;
    std::string file_name;
  };
  const NameCase cases[] = {
      {"", ".dat"},
      {"a b", "a b.dat"},
      {"list.dat", "list.dat.dat"},
      {"Mixed", "Mixed.dat"},
  };
  for (const auto& c : cases) {
    run(Script().type("1" + c.typed + "\r"));
    EXPECT_EQ(FILENAME.view(), c.file_name) << c.typed;
    EXPECT_TRUE(std::filesystem::exists(dir_ / c.file_name)) << c.typed;
  }
}

}  // namespace
