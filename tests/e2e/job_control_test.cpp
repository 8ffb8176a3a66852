// Suspend and resume as a shell's job control does them: the program runs
// as the foreground job of a session whose leader stands for the shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

SessionOptions as_a_job() {
  SessionOptions o;
  o.job_control = true;
  return o;
}

// The modes the program runs the terminal in.
testing::AssertionResult in_raw_mode(const PtySession& s) {
  const termios now = s.modes_now();
  if ((now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && now.c_cc[VMIN] == 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "not in raw mode:\n" << modes_difference(s.modes_before(), now);
}

// What the program writes before it stops comes through the terminal, and
// the report of the stop through the shell: either may be seen first.
bool autowrap_comes_to_be(PtySession& s, bool on) {
  return s.wait_until([on](const VtermScreen& t) { return t.autowrap() == on; });
}

TEST(E2eJobControl, SuspendGivesCookedModesAndResumeRedrawsTheWholeScreen) {
  PtySession s(as_a_job());
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("abc");
  const std::vector<std::string> typing = screen_of({"Enter filename: abc"});
  ASSERT_TRUE(shows(s, typing, {20, 1}));
  ASSERT_TRUE(in_raw_mode(s));

  s.signal(SIGTSTP);
  ASSERT_TRUE(s.wait_stopped()) << "not stopped by SIGTSTP";
  const termios stopped = s.modes_now();
  EXPECT_EQ(modes_difference(s.modes_before(), stopped), "") << "the modes found at the start are not back";
  EXPECT_EQ(stopped.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
  EXPECT_TRUE(autowrap_comes_to_be(s, true));

  // While it is stopped the shell writes over the screen and changes the modes.
  s.write_from_outside("\r\n[1]+  Stopped                 lexvocab\r\n$ fg\r\n");
  ASSERT_TRUE(s.wait_until([](const VtermScreen& t) { return t.row(2) == "$ fg"; })) << s.dump();
  termios changed = stopped;
  changed.c_lflag &= ~ECHO;
  changed.c_cc[VMIN] = 5;
  s.set_modes(changed);

  s.signal(SIGCONT);
  EXPECT_TRUE(s.wait_continued()) << "no continue reported";
  // The shell wrote over the screen, so this is the redraw, which comes
  // after the modes are set.
  EXPECT_TRUE(shows(s, typing, {20, 1}));
  EXPECT_TRUE(in_raw_mode(s));
  EXPECT_FALSE(s.autowrap());

  // The same line is still being typed.
  s.send("d\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{"abcd.dat"});
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
  EXPECT_TRUE(modes_restored(s));
}

TEST(E2eJobControl, StopsAgainAfterAResume) {
  PtySession s(as_a_job());
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  // Nothing covers the menu while the program is stopped, so the screen
  // cannot tell a resume: autowrap can, put on before each stop and off
  // again once the modes are raw after each continue.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped()) << "no stop reported";
    EXPECT_EQ(modes_difference(s.modes_before(), s.modes_now()), "");
    ASSERT_TRUE(autowrap_comes_to_be(s, true)) << "autowrap not put back before the stop";
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_continued()) << "no continue reported";
    ASSERT_TRUE(autowrap_comes_to_be(s, false)) << "not resumed";
    EXPECT_TRUE(in_raw_mode(s));
    EXPECT_TRUE(shows(s, menu(), kMenuCursor));
  }
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(modes_restored(s));
}

TEST(E2eJobControl, SigtstpIgnoredAtTheStartNeverStopsIt) {
  SessionOptions o = as_a_job();
  o.ignored_signals = {SIGTSTP};
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.signal(SIGTSTP);
  // A signal is dealt with before the program runs on, so a stop, by its
  // own hand or the default action, would come before this key is taken.
  s.send("1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1})) << "stopped although SIGTSTP was ignored";
  EXPECT_FALSE(s.wait_stopped(0ms)) << "stopped although SIGTSTP was ignored";
  EXPECT_TRUE(in_raw_mode(s));
  EXPECT_FALSE(s.autowrap()) << "the terminal was given back";
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
  EXPECT_TRUE(modes_restored(s));
}

}  // namespace
