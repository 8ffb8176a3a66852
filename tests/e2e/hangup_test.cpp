// The terminal going away under the program (its window closed): the
// program must end at once, as killed by SIGHUP, without spinning.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "pty_session.h"

namespace {

using namespace e2e;

long long as_ms(std::chrono::microseconds t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
}

struct HangUp {
  const char* name;
  bool sighup_ignored;  // as under nohup
  bool at_the_prompt;   // waiting for a typed line rather than a menu key
  friend void PrintTo(const HangUp& h, std::ostream* os) { *os << h.name; }
};

class E2eHangUp : public testing::TestWithParam<HangUp> {};

// A program that spins after the hang-up runs on for as long as it is let:
// its share of a core for the whole wait for its end. An end's own work is
// about 10 ms of CPU, however far a sanitizer and a loaded machine stretch
// its wall time (at most 11 ms in 360 ends under the sanitizer at a load of
// 36 on 15 cores). The bound lies far from both.
constexpr auto kMostCpuToEnd = 250ms;

TEST_P(E2eHangUp, EndsAtOnceKilledBySighupWithoutSpinning) {
  const HangUp& h = GetParam();
  SessionOptions o;
  if (h.sighup_ignored) o.ignored_signals = {SIGHUP};
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  if (h.at_the_prompt) {
    s.send("1ab");
    ASSERT_TRUE(shows(s, screen_of({"Enter filename: ab"}), {19, 1}));
  }
  const auto cpu_before = s.cpu_time();
  s.hang_up();
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running " << PtySession::kTimeout.count() << " s after the hang-up, "
                                  << as_ms(s.cpu_time() - cpu_before) << " ms of CPU since";
  EXPECT_TRUE(status->signaled && status->signal == SIGHUP) << status->describe();
  EXPECT_LT(s.cpu_time_at_end() - cpu_before, kMostCpuToEnd)
      << as_ms(s.cpu_time_at_end() - cpu_before) << " ms of CPU after the hang-up";
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eHangUp,
                         testing::Values(HangUp{"AtTheMenu", false, false}, HangUp{"AtTheMenuUnderNohup", true, false},
                                         HangUp{"AtThePromptUnderNohup", true, true}),
                         [](const testing::TestParamInfo<HangUp>& info) { return std::string(info.param.name); });

// Under nohup and below a shell (`sh -c 'lexvocab; :'`), the hang-up
// sends the program nothing at all: SIGHUP goes to the session leader,
// which ignores it too. While a word-file step waits (a FIFO nobody opens)
// or runs on (a link to /dev/full, read for ever), the program must still
// find the terminal gone and end as SIGHUP would.
struct StuckUnderNohup {
  const char* name;
  bool fifo;  // else a link to /dev/full
  friend void PrintTo(const StuckUnderNohup& c, std::ostream* os) { *os << c.name; }
};

class E2eHangUpInAStep : public testing::TestWithParam<StuckUnderNohup> {};

TEST_P(E2eHangUpInAStep, UnderNohupBelowAShellEndsTheStep) {
  SessionOptions o;
  o.ignored_signals = {SIGHUP};
  o.job_control = true;  // a session leader that stands for the shell, and ignores SIGHUP
  PtySession s(o);
  const auto file = s.dir() / "a.dat";
  if (GetParam().fifo) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  } else {
    std::filesystem::create_symlink("/dev/full", file);
  }
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("3a\r");
  if (GetParam().fifo) {
    ASSERT_TRUE(s.wait_blocked_in(SYS_openat)) << s.dump();
  } else {
    ASSERT_TRUE(s.wait_until([&](const VtermScreen&) { return s.bytes_read() > (1 << 20); })) << s.dump();
  }
  s.hang_up();
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running " << PtySession::kTimeout.count() << " s after the hang-up";
  EXPECT_TRUE(status->signaled && status->signal == SIGHUP) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eHangUpInAStep,
                         testing::Values(StuckUnderNohup{"DisplayOpensAFifo", true},
                                         StuckUnderNohup{"DisplayReadsDevFull", false}),
                         [](const testing::TestParamInfo<StuckUnderNohup>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
