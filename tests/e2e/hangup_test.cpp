// The terminal going away under the program (its window closed): the
// program must end at once, as killed by SIGHUP, without spinning.

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "pty_session.h"

namespace {

using namespace e2e;

struct HangUp {
  const char* name;
  bool sighup_ignored;  // as under nohup
  bool at_the_prompt;   // waiting for a typed line rather than a menu key
  friend void PrintTo(const HangUp& h, std::ostream* os) { *os << h.name; }
};

class E2eHangUp : public testing::TestWithParam<HangUp> {};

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
  const auto status = s.wait_exit(1s);
  ASSERT_TRUE(status.has_value()) << "still running 1 s after the hang-up";
  EXPECT_TRUE(status->signaled && status->signal == SIGHUP) << status->describe();
  EXPECT_LT(s.cpu_time_at_end() - cpu_before, 50ms) << "CPU time used after the hang-up";
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eHangUp,
                         testing::Values(HangUp{"AtTheMenu", false, false}, HangUp{"AtTheMenuUnderNohup", true, false},
                                         HangUp{"AtThePromptUnderNohup", true, true}),
                         [](const testing::TestParamInfo<HangUp>& info) { return std::string(info.param.name); });

}  // namespace
