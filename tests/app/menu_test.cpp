// The main menu and the file-name prompt.

#include <fstream>

#include "session.h"

namespace {

using Menu = Session;

// An empty script runs out at the first wait for a key, so the menu is seen as first drawn. The
// status stays an empty optional, which is not the same as ending with 0.
TEST_F(Menu, IsDrawnExactlyWithTheCursorAtRow20) {
  run({});
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_FALSE(exit_status_);
}

// The digits typed here lie outside 1 to 4, and 72 and 59 are the codes of 'H' and ';', so neither
// second code is a choice either.
TEST_F(Menu, KeysOtherThanOneToFourChangeNothing) {
  run(Script().type("aZ x\r\t\b5609").extended(72).extended(59).key(Key::character(27)));
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_EQ(device_->bells(), 0);
  EXPECT_FALSE(exit_status_);
}

// The key loop takes exactly the table's keys: every other byte, and every
// two-code key whose second code is no choice, is dropped without a trace.
TEST_F(Menu, EveryKeyTheTableDoesNotListChangesNothing) {
  Script script;
  for (int code = 0; code <= 255; ++code) {
    // A listed key would leave the menu and take the keys after it as input there, so it is left
    // out in both forms.
    if (menu_choice(static_cast<std::uint8_t>(code)) != nullptr) continue;
    script.key(Key::character(static_cast<std::uint8_t>(code)));
    script.extended(static_cast<std::uint8_t>(code));
  }
  run(script);
  // Nothing left over shows that the loop read through the whole script instead of stopping early.
  EXPECT_EQ(device_->keys_left(), 0u);
  EXPECT_EQ(rows(), menu_rows());
  EXPECT_EQ(cursor(), std::make_pair(1, 20));
  EXPECT_EQ(device_->bells(), 0);
  EXPECT_FALSE(exit_status_);
}

// Each choice's key runs its own line: Quit ends, every other asks for a name.
TEST_F(Menu, EachChoiceKeyRunsItsLine) {
  int choices = 0;
  for (const MenuLine& line : kMenu) {
    // A line with key 0 has no key to press.
    if (line.key == 0) continue;
    ++choices;
    run(Script().key(Key::character(line.key)));
    if (line.text.ends_with("Quit")) {
      EXPECT_EQ(exit_status_, 0) << line.text;
      EXPECT_EQ(rows(), menu_rows()) << line.text;
    } else {
      EXPECT_FALSE(exit_status_) << line.text;
      EXPECT_EQ(screen_row(1), "Enter filename:") << line.text;
      // The prompt's 15 characters and one blank put the cursor at column 17; screen_row drops
      // that blank.
      EXPECT_EQ(cursor(), std::make_pair(17, 1)) << line.text;
    }
  }
  // Without this count, a table that lost its choices would still pass the loop.
  EXPECT_EQ(choices, 4);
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
  // The 4 behind the break would quit with 0, so 255 shows that it was never taken as a choice.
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
  // With no Enter the session stops inside the prompt: five letters from column 17 leave the
  // cursor at 22.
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
    // Choice 1 creates the file as soon as Enter ends the name, so it exists although the script
    // stops before any word.
    run(Script().type("1" + c.typed + "\r"));
    EXPECT_EQ(FILENAME.view(), c.file_name) << c.typed;
    EXPECT_TRUE(std::filesystem::exists(dir_ / c.file_name)) << c.typed;
  }
}

}  // namespace
