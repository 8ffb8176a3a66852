#pragma once
// The process's signal calls, in one table for every layer that makes them,
// so a test can make one fail and see the program's answer. Windows has no
// signals: its table holds what stands in for them there, the question
// whether a process still runs and the end of this one.

#include <sys/types.h>

#ifdef _WIN32

struct SignalCalls {
  // Only with `sig` 0: 0 while the process `pid` runs, else -1 with errno
  // ESRCH (it has ended, or there is none) or EPERM (it may not be asked).
  int (*kill)(pid_t pid, int sig);
  // Ends this process with `status` (ExitProcess).
  void (*exit_process)(unsigned status);
};

// The real calls, over OpenProcess, GetExitCodeProcess and ExitProcess.
extern constinit const SignalCalls kWin32SignalCalls;

#else

#include <signal.h>

struct SignalCalls {
  int (*kill)(pid_t pid, int sig);
  int (*sigaction)(int sig, const struct sigaction* action, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
};

// The real calls. Constant-initialised, so another layer's table of real
// calls can point at it and be constant-initialised too.
extern constinit const SignalCalls kPosixSignalCalls;

#endif
