// The program as a user meets it: the real binary on a pseudo-terminal,
// keys in, screen and exit status and terminal modes out.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

// ---------------------------------------------------------------------------
// The menu

TEST(E2eMenu, StartsWithTheMenuAndTheCursorAtRow20) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_FALSE(s.autowrap()) << "the program runs the terminal with autowrap off";
  EXPECT_TRUE(s.running());
  // The modes really are the program's own while it runs, so comparing them
  // after the end means something.
  const termios now = s.modes_now();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u) << modes_difference(s.modes_before(), now);
  // Ctrl-S and Ctrl-Q are keys, not the terminal's flow control.
  EXPECT_EQ(now.c_iflag & IXON, 0u) << modes_difference(s.modes_before(), now);
  EXPECT_NE(s.modes_before().c_iflag & IXON, 0u) << "the check means something only if it was on";
}

TEST(E2eMenu, OnALargerTerminalTheMenuSitsTopLeftAndTheRestStaysBlank) {
  PtySession s(100, 30);
  ASSERT_TRUE(shows(s, screen_of(menu(), 30), kMenuCursor));
}

TEST(E2eMenu, KeysThatAreNoChoiceChangeNothing) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"letters", "aQz"},      {"Enter", "\r"},
      {"blank", " "},          {"digits 0 and 5 to 9", "056789"},
      {"cursor up", "\x1b[A"}, {"cursor keys", "\x1b[B\x1b[C\x1b[D"},
      {"F1", "\x1bOP"},        {"Delete", "\x1b[3~"},
      {"Backspace", "\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(shows(s, menu(), kMenuCursor));
    // Quit behind the keys: once the program has ended it has dealt with
    // them all, and the screen it leaves is everything it wrote. Ending by
    // Quit shows it still listened and nothing of the keys spoilt the next.
    s.send(c.keys + "4");
    EXPECT_TRUE(exits_with(s, 0));
    EXPECT_TRUE(shows(s, menu(), kMenuCursor));
  }
}

// ---------------------------------------------------------------------------
// The name prompt

TEST(E2eNamePrompt, CtrlSErasesTheLastCharacter) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("ab");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename: ab"}), {19, 1}));
  // With the terminal's flow control on, Ctrl-S would stop the program's
  // output instead and never reach it.
  s.send("\x13");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename: a"}), {18, 1}));
  s.send("c");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename: ac"}), {19, 1}));
  s.send("\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{"ac.dat"});
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

// ---------------------------------------------------------------------------
// The ends

TEST(E2eQuit, ExitsZeroLeavingTheMenuAndTheTerminalAsFound) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("4");
  ASSERT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap()) << "autowrap is put back on";
  EXPECT_TRUE(s.cursor_visible());
}

TEST(E2eCtrlC, AtTheMenuShowsCaretCAndExits255) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("\x03");
  ASSERT_TRUE(exits_with(s, 255));
  std::vector<std::string> want = menu();
  want[19] = "^C";
  EXPECT_TRUE(shows(s, want, {1, 21}));
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
}

TEST(E2eCtrlC, InATypedNameShowsCaretCBehindItAndExits255) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("ab");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename: ab"}), {19, 1}));
  s.send("\x03");
  ASSERT_TRUE(exits_with(s, 255));
  EXPECT_TRUE(shows(s, screen_of({"Enter filename: ab^C"}), {1, 2}));
  EXPECT_TRUE(modes_restored(s));
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{}) << "no name was entered, so no file";
}

TEST(E2eSignal, SigintFromOutsideExits255) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.signal(SIGINT);
  ASSERT_TRUE(exits_with(s, 255));
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
  for (const std::string& row : s.rows()) EXPECT_EQ(row.find("Runtime error"), std::string::npos) << row;
}

#ifdef LEXVOCAB_TEST_HOOKS
TEST(E2eCrash, ACrashStillPutsTheTerminalBack) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("\x1d");  // Ctrl-]: a crash on demand in test builds
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled && status->signal == SIGSEGV) << status->describe();
  EXPECT_TRUE(modes_restored(s));
  EXPECT_TRUE(s.autowrap());
}
#endif

// ---------------------------------------------------------------------------
// Making a new file

TEST(E2eCreate, EntryScreensOneWordAtATime) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("zoo\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(bytes_of(s.dir() / "zoo.dat"), "") << "the file is made empty before the first word";
  s.send("cat\r");
  const auto question = [](const std::string& entry) {
    return screen_of({entry, "", "Do you want to enter any more?"});
  };
  ASSERT_TRUE(shows(s, question("Entry number 1: cat"), {32, 3}));
  // No answer: the question stays, and the Y behind them is the answer.
  s.send("x\r7Y");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 2:"}), {17, 1}));
  s.send("dog\r");
  ASSERT_TRUE(shows(s, question("Entry number 2: dog"), {32, 3}));
  s.send("N");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(s.dir() / "zoo.dat"), "cat\r\ndog\r\n");
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
}

// ---------------------------------------------------------------------------
// Typeahead: keys that arrive together are all taken, in order.

TEST(E2eTypeahead, ChoiceNameAndEnterInOneWrite) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1words\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  s.send("\x03");
  ASSERT_TRUE(exits_with(s, 255));
  EXPECT_TRUE(shows(s, screen_of({"Entry number 1: ^C"}), {1, 2}));
  EXPECT_EQ(bytes_of(s.dir() / "words.dat"), "") << "an end by Ctrl-C leaves the new file empty";
  EXPECT_TRUE(modes_restored(s));
}

// Keys that arrive in one read are in the queue together, and a Ctrl-C
// among them acts before any of them: at the menu's key read, nothing
// chosen, no file made.
TEST(E2eTypeahead, CtrlCAtTheEndOfOneWriteActsBeforeTheKeysAheadOfIt) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"a word and its Enter", "1w\rcat\r\x03"},
      {"then Alt-F7, whose second code is an n", "1w\rcat\r\x1b[18;3~\x03"},
  };
  std::vector<std::string> want = menu();
  want[19] = "^C";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    ASSERT_TRUE(shows(s, menu(), kMenuCursor));
    s.send(c.keys);
    ASSERT_TRUE(exits_with(s, 255));
    EXPECT_TRUE(shows(s, want, {1, 21}));
    EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{});
    EXPECT_TRUE(modes_restored(s));
  }
}

TEST(E2eTypeahead, AWholeNewFileInOneWrite) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  // Choice, name, two words with their answers, and Quit at the menu that
  // comes back: the screen left behind is that new menu.
  s.send("1pets\rcat\ryDOG\rn4");
  ASSERT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(s.dir() / "pets.dat"), "cat\r\nDOG\r\n");
}

}  // namespace
