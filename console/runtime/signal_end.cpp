#include "signal_end.h"

#include <unistd.h>

#include "signal_calls.h"

void die_by_signal(int sig) {
  const SignalCalls& calls = kPosixSignalCalls;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  calls.sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  calls.sigprocmask(SIG_UNBLOCK, &only, nullptr);
  calls.kill(::getpid(), sig);
  _exit(128 + sig);  // only when the signal could not end the process
}
