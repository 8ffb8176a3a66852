#pragma once
// The POSIX calls --edit makes to run the editor, in one table, so a test
// can make one fail and see the program's answer.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include "signal_calls.h"

struct ProcessCalls {
  int (*spawn)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  // The process's signal calls: the editor's signals set and put back, its
  // process group signalled.
  const SignalCalls* signals;
  int (*sigsuspend)(const sigset_t* mask);
  // Which process group the terminal lets read it, as a shell hands it to
  // a job and takes it back.
  pid_t (*tcgetpgrp)(int fd);
  int (*tcsetpgrp)(int fd, pid_t group);
};

// The real calls.
const ProcessCalls& posix_process_calls();
