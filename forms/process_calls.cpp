/*
 * Hands out one table of the real POSIX calls, ready before any constructor runs.
 */
#include "process_calls.h"

#include <sys/wait.h>

namespace {

constinit const ProcessCalls kPosixCalls{::posix_spawn, ::waitpid, ::kill, ::sigaction, ::sigprocmask, ::sigsuspend};

}  // namespace

const ProcessCalls& posix_process_calls() { return kPosixCalls; }
