#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "compat.h"
#include "posix_tty.h"

namespace {

volatile sig_atomic_t attention = 0;
volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t suspended = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t termination = 0;
volatile sig_atomic_t crashing = 0;
volatile sig_atomic_t waiting_on_wakeups = 0;
volatile sig_atomic_t reminder_due = 0;
volatile sig_atomic_t watch_due = 0;  // see watch_terminal_soon
int wakeup_pipe[2] = {-1, -1};
bool installed = false;
const char* file_to_remove = nullptr;  // see remove_at_signal_end

// What the program does with each signal while it runs.
enum class Role : unsigned char {
  Untouched,  // keeps its disposition (the default ignores or stops it, or it cannot be caught)
  Ignore,     // so a write fails with EPIPE or EFBIG instead of killing the program unrestored
  Interrupt,  // Ctrl-C from outside: Ctrl-Break
  Stop,       // the terminal is given back before the stop
  Continue,
  Resize,
  Input,   // the terminal has input (kInputSignal), maybe a Ctrl-C during a word-file step
  Remind,  // kReminderSignal: cuts into a call that began to wait after a signal came
  End,     // put the terminal back, then end by the same signal
  Crash,   // cannot wait for the next step: the emergency restore at once
};

Role role_of(int sig) {
  if (sig == kInputSignal) return Role::Input;
  if (sig == kReminderSignal) return Role::Remind;
  switch (sig) {
    case SIGPIPE:
    case SIGXFSZ:
      return Role::Ignore;
    case SIGINT:
      return Role::Interrupt;
    case SIGTSTP:
      return Role::Stop;
    case SIGCONT:
      return Role::Continue;
    case SIGWINCH:
      return Role::Resize;
    // Raised by a faulting instruction, which would only fault again.
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return Role::Crash;
    // SIGIO only where it does not carry the input (see above); the rest of
    // the list is there where the system has the signal.
    case SIGHUP:
    case SIGQUIT:
    case SIGTERM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
#ifdef SIGEMT
    case SIGEMT:
#endif
      return Role::End;
    default:
#ifdef SIGRTMIN
      if (sig >= SIGRTMIN && sig <= SIGRTMAX) return Role::End;
#endif
      return Role::Untouched;
  }
}

struct sigaction old_actions[NSIG];
bool replaced[NSIG];

void wake() {
  const int saved = errno;
  const char byte = 0;
  // The pipe is non-blocking: when it is full, a wake-up is already pending.
  [[maybe_unused]] const ssize_t n = write(wakeup_pipe[1], &byte, 1);
  errno = saved;
}

constexpr long kReminderNanoseconds = std::chrono::nanoseconds(kReminderDelay).count();

// One reminder at a time, so a storm of signals cannot keep putting it off.
void remind_soon() {
  if (reminder_due || waiting_on_wakeups) return;
  reminder_due = 1;
  const int saved = errno;
  set_reminder(kReminderNanoseconds);
  errno = saved;
}

void on_signal(int sig) {
  switch (role_of(sig)) {
    case Role::Interrupt:
      interrupted = 1;
      break;
    case Role::Stop:
      suspended = 1;
      break;
    case Role::Continue:
      continued = 1;
      break;
    case Role::Resize:
      resized = 1;
      break;
    case Role::End:
      termination = sig;
      break;
    default:
      break;
  }
  attention = 1;
  wake();
  remind_soon();
}

// Sets no flag and wakes nothing: its work is done by cutting into a call;
// a watch of the terminal that is due asks for attention besides.
void on_reminder(int) {
  reminder_due = 0;
  if (watch_due) {
    watch_due = 0;
    attention = 1;
  }
  if (attention) remind_soon();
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

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void install_signal_handlers() {
  if (installed) return;
  if (!open_wakeup_pipe(wakeup_pipe)) wakeup_pipe[0] = wakeup_pipe[1] = -1;
  for (int sig = 1; sig < NSIG; ++sig) {
    const Role role = role_of(sig);
    replaced[sig] = false;
    if (role == Role::Untouched || sigaction(sig, nullptr, &old_actions[sig]) != 0) continue;
    // Ignored at start-up (as under nohup, or SIGTSTP in a shell without job
    // control): it stays ignored. A crash cannot be ignored, and a continue
    // must always be seen, or a stop would never end; the reminder is ours.
    if (old_actions[sig].sa_handler == SIG_IGN && role != Role::Crash && role != Role::Continue && role != Role::Remind)
      continue;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (role == Role::Ignore) {
      action.sa_handler = SIG_IGN;
    } else if (role == Role::Remind) {
      action.sa_handler = on_reminder;
    } else if (role == Role::Crash) {
      action.sa_handler = on_crash;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
    } else {
      action.sa_handler = on_signal;  // and no SA_RESTART: see the header
    }
    replaced[sig] = sigaction(sig, &action, nullptr) == 0;
  }
  if (replaced[kReminderSignal]) open_reminder(kReminderSignal);
  installed = true;
}

void restore_signal_handlers() {
  if (!installed) return;
  close_reminder();
  reminder_due = 0;
  watch_due = 0;
  for (int sig = 1; sig < NSIG; ++sig)
    if (replaced[sig]) sigaction(sig, &old_actions[sig], nullptr);
  installed = false;
}

void watch_terminal_soon() {
  // A reminder on its way comes sooner and looks as well.
  if (watch_due || !replaced[kReminderSignal]) return;
  watch_due = 1;
  if (!reminder_due) set_reminder(std::chrono::nanoseconds(kTerminalWatchDelay).count());
}

void begin_wait_on_wakeups() {
  // Without the self-pipe the wait too relies on a signal cutting into it.
  if (wakeup_pipe[0] < 0) return;
  waiting_on_wakeups = 1;
  if (reminder_due || watch_due) {
    set_reminder(0);
    reminder_due = 0;
    watch_due = 0;
  }
}

void end_wait_on_wakeups() { waiting_on_wakeups = 0; }

int signal_wakeup_fd() { return wakeup_pipe[0]; }

void drain_signal_wakeups() {
  char bytes[64];
  while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool attention_pending() { return attention != 0; }
void take_attention() { attention = 0; }

bool take_interrupt() { return take(interrupted); }
bool take_suspend() { return take(suspended); }
bool take_continue() { return take(continued); }
bool take_resize() { return take(resized); }
bool resize_pending() { return resized != 0; }

int take_termination() {
  const int sig = termination;
  termination = 0;
  return sig;
}

void remove_at_signal_end(const char* path) { file_to_remove = path; }

void prepare_signal_end() {
  if (file_to_remove != nullptr) unlink(file_to_remove);
  restore_signal_handlers();
}

void stop_by_signal() {
  // The stop is the default action of a SIGTSTP raised while it is blocked.
  // sigsuspend takes it, and gives the blocking back at once when the
  // continue's handler has run, so a SIGTSTP that comes before our handler
  // is back waits for it instead of stopping the program unrestored.
  sigset_t tstp, before, waiting;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, &before);
  waiting = before;
  sigdelset(&waiting, SIGTSTP);
  sigdelset(&waiting, SIGCONT);
  struct sigaction ours, stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  take_continue();
  raise(SIGTSTP);
  // Another signal may be taken first; only the continue ends the wait.
  while (!take_continue()) sigsuspend(&waiting);
  sigaction(SIGTSTP, &ours, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
