// The end by a signal on Windows, through the run's end: the process ends
// with the status of a console program that a control event ended, after
// the run is wound down.

#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>

#include <cstdio>

#include "program_run.h"
#include "runtime.h"

namespace {

TEST(SignalEnd, AnEndByASignalEndsAsAControlEventDoesAfterTheWindDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EndSteps steps{[] { std::fputs("wound down\n", stderr); }, nullptr};
  for (const int sig : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(run_to_end([sig] { program_end_by_signal(sig); }, steps),
                testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "wound down")
        << sig;
  }
}

}  // namespace
