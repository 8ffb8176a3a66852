#include "compat.h"

#include <fcntl.h>
#include <unistd.h>

bool open_wakeup_pipe(int (&ends)[2]) {
#if LEXVOCAB_LINUX
  return pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
#else
  // Nothing runs an exec meanwhile, so the flags set afterwards lose no race.
  if (pipe(ends) != 0) return false;
  for (const int fd : ends) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
      close(ends[0]);
      close(ends[1]);
      return false;
    }
  }
  return true;
#endif
}

bool raise_on_input(int fd) {
  if (fcntl(fd, F_SETOWN, getpid()) != 0) return false;
#if LEXVOCAB_LINUX
  if (fcntl(fd, F_SETSIG, kInputSignal) != 0) return false;
#endif
  return fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) == 0;
}
