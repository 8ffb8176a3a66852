#include "compat.h"

#include <fcntl.h>
#include <time.h>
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

#if defined(_POSIX_TIMERS) && _POSIX_TIMERS > 0
namespace {
timer_t reminder;
volatile sig_atomic_t reminder_open = 0;
}  // namespace

bool open_reminder(int sig) {
  if (reminder_open) return true;
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = sig;
  if (timer_create(CLOCK_MONOTONIC, &event, &reminder) != 0) return false;
  reminder_open = 1;
  return true;
}

void set_reminder(long nanoseconds) {
  if (!reminder_open) return;
  struct itimerspec when {};
  when.it_value.tv_sec = nanoseconds / 1'000'000'000;
  when.it_value.tv_nsec = nanoseconds % 1'000'000'000;
  timer_settime(reminder, 0, &when, nullptr);
}

void close_reminder() {
  if (!reminder_open) return;
  // Closed before the handlers go back, so a reminder on its way is taken
  // by ours: it is delivered at the latest as this call returns.
  reminder_open = 0;
  timer_delete(reminder);
}
#else
bool open_reminder(int) { return false; }
void set_reminder(long) {}
void close_reminder() {}
#endif
