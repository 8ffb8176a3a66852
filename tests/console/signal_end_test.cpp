// The end by a signal, through the run's end: the process dies by it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_run.h"
#include "runtime.h"

namespace {

// The end by a signal dies by it once wound down, even with the signal
// ignored and blocked before.
TEST(SignalEnd, AnEndByASignalDiesByItAfterTheWindDown) {
  int wound[2];
  ASSERT_EQ(pipe(wound), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(wound[0]);
    signal(SIGTERM, SIG_IGN);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    static int to = -1;
    to = wound[1];
    const EndSteps steps{[] { (void)!write(to, "w", 1); }, nullptr};
    run_to_end([] { program_end_by_signal(SIGTERM); }, steps);
    _exit(0);  // not ended
  }
  close(wound[1]);
  char got = 0;
  EXPECT_EQ(read(wound[0], &got, 1), 1);
  EXPECT_EQ(got, 'w');
  close(wound[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
