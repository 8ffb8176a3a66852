#pragma once
// A signal ignored for a while.

#include <signal.h>

// While one lives, `sig` is ignored, whatever the handlers found at start-up
// do with it; then its old action is back. SIGPIPE and SIGXFSZ so ignored
// make a write to a pipe that nobody reads, or past the file-size limit,
// fail (EPIPE, EFBIG) instead of ending the process.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int sig);
  ~IgnoredSignal();
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};
