// Suspend and resume as a shell's job control does them: the program runs
// as the foreground job of a session whose leader stands for the shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

SessionOptions as_a_job() {
  SessionOptions o;
  o.job_control = true;
  return o;
}

// The stand-in shell comes to report the program as continued (its report
// may arrive after the program has already redrawn).
bool continued(PtySession& s) {
  const auto deadline = std::chrono::steady_clock::now() + PtySession::kTimeout;
  while (s.stopped()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The program comes to be in raw mode. After a resume it may redraw a
// screen that still shows the same picture, so the screen alone cannot say
// when the modes are back: they are watched until the time runs out.
testing::AssertionResult in_raw_mode(const PtySession& s) {
  const auto deadline = std::chrono::steady_clock::now() + PtySession::kTimeout;
  for (;;) {
    const termios now = s.modes_now();
    if ((now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && now.c_cc[VMIN] == 1) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline)
      return testing::AssertionFailure() << "not in raw mode:\n" << modes_difference(s.modes_before(), now);
    std::this_thread::sleep_for(5ms);
  }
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
  EXPECT_TRUE(s.autowrap());

  // While it is stopped the shell writes over the screen and changes the modes.
  s.write_from_outside("\r\n[1]+  Stopped                 lexvocab\r\n$ fg\r\n");
  ASSERT_TRUE(s.wait_until([](const VtermScreen& t) { return t.row(2) == "$ fg"; })) << s.dump();
  termios changed = stopped;
  changed.c_lflag &= ~ECHO;
  changed.c_cc[VMIN] = 5;
  s.set_modes(changed);

  s.signal(SIGCONT);
  EXPECT_TRUE(shows(s, typing, {20, 1}));
  EXPECT_TRUE(in_raw_mode(s));
  EXPECT_FALSE(s.autowrap());
  EXPECT_TRUE(continued(s));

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
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped());
    EXPECT_EQ(modes_difference(s.modes_before(), s.modes_now()), "");
    s.signal(SIGCONT);
    ASSERT_TRUE(shows(s, menu(), kMenuCursor));
    EXPECT_TRUE(in_raw_mode(s));
    // The next round's wait for a stop must not be met by this round's.
    ASSERT_TRUE(continued(s));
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
  const std::size_t written = s.bytes_written();
  s.signal(SIGTSTP);
  EXPECT_FALSE(s.wait_stopped(500ms)) << "stopped although SIGTSTP was ignored";
  EXPECT_TRUE(in_raw_mode(s));
  EXPECT_EQ(s.bytes_written(), written) << "the terminal was given back or redrawn";
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
  EXPECT_TRUE(modes_restored(s));
}

}  // namespace
