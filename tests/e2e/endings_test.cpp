// Every way the program can end, from the menu: each must give the terminal
// back as it was found and end with its own status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

struct Ending {
  const char* name;
  std::function<void(PtySession&)> end;  // run at the menu
  bool by_signal;                        // else a plain exit
  int status;                            // the signal, or the exit code
  // A hang-up writes nothing at all, so autowrap cannot be seen to come
  // back: instead the terminal must have received no byte since the end
  // began, and so still shows autowrap as the program set it (off).
  bool writes_at_end;
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

void keys(PtySession& s, std::string_view k) { s.send(k); }

const Ending kEndings[] = {
    {"Quit", [](PtySession& s) { keys(s, "4"); }, false, 0, true},
    {"CtrlC", [](PtySession& s) { keys(s, "\x03"); }, false, 255, true},
    {"OutsideSigint", [](PtySession& s) { s.signal(SIGINT); }, false, 255, true},
    {"Sigterm", [](PtySession& s) { s.signal(SIGTERM); }, true, SIGTERM, true},
    {"Sighup", [](PtySession& s) { s.signal(SIGHUP); }, true, SIGHUP, false},
    {"Sigquit", [](PtySession& s) { s.signal(SIGQUIT); }, true, SIGQUIT, true},
#ifdef LEXVOCAB_TEST_HOOKS
    {"Crash", [](PtySession& s) { keys(s, "\x1d"); }, true, SIGSEGV, true},
#endif
    // The other crash signals take the same emergency path, whoever sends them.
    {"Sigbus", [](PtySession& s) { s.signal(SIGBUS); }, true, SIGBUS, true},
    {"Sigfpe", [](PtySession& s) { s.signal(SIGFPE); }, true, SIGFPE, true},
    {"Sigill", [](PtySession& s) { s.signal(SIGILL); }, true, SIGILL, true},
    {"Sigabrt", [](PtySession& s) { s.signal(SIGABRT); }, true, SIGABRT, true},
    // Every other signal whose default action ends a process ends it by
    // that signal too, once the terminal is back.
    {"Sigusr1", [](PtySession& s) { s.signal(SIGUSR1); }, true, SIGUSR1, true},
    {"Sigusr2", [](PtySession& s) { s.signal(SIGUSR2); }, true, SIGUSR2, true},
    {"Sigalrm", [](PtySession& s) { s.signal(SIGALRM); }, true, SIGALRM, true},
    {"Sigvtalrm", [](PtySession& s) { s.signal(SIGVTALRM); }, true, SIGVTALRM, true},
    {"Sigprof", [](PtySession& s) { s.signal(SIGPROF); }, true, SIGPROF, true},
#ifdef SIGPOLL
    {"Sigpoll", [](PtySession& s) { s.signal(SIGPOLL); }, true, SIGPOLL, true},
#endif
    {"Sigsys", [](PtySession& s) { s.signal(SIGSYS); }, true, SIGSYS, true},
    {"Sigtrap", [](PtySession& s) { s.signal(SIGTRAP); }, true, SIGTRAP, true},
#ifdef SIGSTKFLT
    {"Sigstkflt", [](PtySession& s) { s.signal(SIGSTKFLT); }, true, SIGSTKFLT, true},
#endif
#ifdef SIGPWR
    {"Sigpwr", [](PtySession& s) { s.signal(SIGPWR); }, true, SIGPWR, true},
#endif
    {"Sigxcpu", [](PtySession& s) { s.signal(SIGXCPU); }, true, SIGXCPU, true},
#ifdef SIGRTMIN
    {"Sigrtmin", [](PtySession& s) { s.signal(SIGRTMIN); }, true, SIGRTMIN, true},
    {"Sigrtmax", [](PtySession& s) { s.signal(SIGRTMAX); }, true, SIGRTMAX, true},
#endif
    // Linux reports input on the terminal with SIGURG, whose default is to
    // be ignored, and it stays ignored where SIGIO reports it.
    {"SigurgIsNoEnd",
     [](PtySession& s) {
       s.signal(SIGURG);
       s.send("4");
     },
     false, 0, true},
    {"FailureStop",
     [](PtySession& s) {
       s.send("2");
       ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
       s.send("missing\r");
     },
     false, 2, true},
};

class E2eEnding : public testing::TestWithParam<Ending> {};

TEST_P(E2eEnding, PutsTheTerminalBackAndEndsWithItsStatus) {
  const Ending& e = GetParam();
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  ASSERT_FALSE(s.autowrap()) << "the program runs the terminal with autowrap off";
  const std::size_t written = s.bytes_written();
  e.end(s);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running after " << PtySession::kTimeout.count() << " s";
  if (e.by_signal) {
    EXPECT_TRUE(killed_by(status, e.status));
  } else {
    EXPECT_TRUE(exited_with(status, e.status));
  }
  EXPECT_TRUE(modes_restored(s));
  EXPECT_EQ(s.status_flags_now() & O_NONBLOCK, 0) << "the terminal is left non-blocking";
  EXPECT_TRUE(s.cursor_visible());
  if (e.writes_at_end) {
    EXPECT_TRUE(s.autowrap()) << "autowrap is not back on";
  } else {
    EXPECT_EQ(s.bytes_written(), written) << "bytes were written after the hang-up:\n" << s.dump();
    EXPECT_FALSE(s.autowrap());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eEnding, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
