/*
 * Construction saves the signal's action while setting SIG_IGN; destruction puts that saved action
 * back.
 */
#include "ignored_signal.h"

IgnoredSignal::IgnoredSignal(int sig) : sig_(sig) {
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(sig_, &ignore, &old_);
}

IgnoredSignal::~IgnoredSignal() { sigaction(sig_, &old_, nullptr); }
