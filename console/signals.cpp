/*
 * Turns signals into flags that ordinary code picks up later, because very little may be done
 * inside a handler. on_signal sets a flag and writes a byte to a pipe, so a wait that watches the
 * read end wakes up; the take functions then read and clear the flags. Crash signals do not wait:
 * their handler restores the terminal on the spot and raises the signal again. Installing keeps
 * the earlier actions, so that restoring can put them back.
 */
#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "posix_tty.h"

namespace {

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t suspended = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t termination = 0;
volatile sig_atomic_t crashing = 0;
int wakeup_pipe[2] = {-1, -1};
bool installed = false;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH,
                            SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Indexed like kHandled; an entry is put back only where `replaced` is true.
struct sigaction old_actions[std::size(kHandled)];
bool replaced[std::size(kHandled)];

void wake() {
  // A handler can run between a failed call and the code that reads its errno, so the value must
  // survive the write.
  const int saved = errno;
  const char byte = 0;
  // The pipe is non-blocking: when it is full, a wake-up is already pending.
  [[maybe_unused]] const ssize_t n = write(wakeup_pipe[1], &byte, 1);
  errno = saved;
}

void on_signal(int sig) {
  switch (sig) {
    case SIGINT: interrupted = 1; break;
    case SIGTSTP: suspended = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    // SIGTERM, SIGHUP and SIGQUIT share one slot, which keeps the number; a later one overwrites
    // one not yet taken.
    default: termination = sig; break;
  }
  wake();
}

void on_crash(int sig) {
  // A second crash during the clean-up must neither hang nor clean up twice.
  if (!crashing) {
    crashing = 1;
    tty_emergency_restore();
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

bool is_crash(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (installed) return;
  if (pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wakeup_pipe[0] = wakeup_pipe[1] = -1;
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    const int sig = kHandled[i];
    sigaction(sig, nullptr, &old_actions[i]);
    // Ignored at start-up (as under nohup, or SIGTSTP in a shell without job
    // control): it stays ignored.
    replaced[i] = old_actions[i].sa_handler != SIG_IGN || is_crash(sig);
    if (!replaced[i]) continue;
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = is_crash(sig) ? on_crash : on_signal;
    // SA_NODEFER leaves a crash signal unblocked in its own handler, so the raise there acts at
    // once.
    action.sa_flags = is_crash(sig) ? (SA_RESETHAND | SA_NODEFER) : SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
  installed = true;
}

void restore_signal_handlers() {
  if (!installed) return;
  for (std::size_t i = 0; i < std::size(kHandled); ++i)
    if (replaced[i]) sigaction(kHandled[i], &old_actions[i], nullptr);
  installed = false;
}

int signal_wakeup_fd() { return wakeup_pipe[0]; }

void drain_signal_wakeups() {
  char bytes[64];
  while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool take_interrupt() { return take(interrupted); }
bool take_suspend() { return take(suspended); }
bool take_continue() { return take(continued); }
bool take_resize() { return take(resized); }

int take_termination() {
  const int sig = termination;
  termination = 0;
  return sig;
}

void die_by_signal(int sig) {
  restore_signal_handlers();
  signal(sig, SIG_DFL);
  // While blocked, the raised signal would only stay pending, and the process would leave through
  // _exit, with 143 for SIGTERM (15).
  unblock(sig);
  raise(sig);
  _exit(128 + sig);  // only if the signal could not end the process
}

void stop_by_signal() {
  struct sigaction ours;
  sigaction(SIGTSTP, nullptr, &ours);
  signal(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  // The process stops here, and the next line runs only after SIGCONT.
  raise(SIGTSTP);
  // Continued: the handler comes back for the next stop.
  sigaction(SIGTSTP, &ours, nullptr);
}
