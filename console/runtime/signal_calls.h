#pragma once
// The process's signal calls, in one table for every layer that makes them,
// so a test can make one fail and see the program's answer.

#include <signal.h>
#include <sys/types.h>

struct SignalCalls {
  int (*kill)(pid_t pid, int sig);
  int (*sigaction)(int sig, const struct sigaction* action, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
};

// The real calls. Constant-initialised, so another layer's table of real
// calls can point at it and be constant-initialised too.
extern constinit const SignalCalls kPosixSignalCalls;
