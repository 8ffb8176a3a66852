#pragma once
// The one retry loop for the calls that a signal cuts into: the word
// file's, and those of the forms on standard input and output.

#include <cerrno>

#include "file_step.h"

// Makes a system call until a signal no longer cuts into it: a FIFO's
// open, a lock that waits, or a read or write that waits, returns EINTR
// when a signal or a typed key comes, and `steps.attend` may end the
// program there. Gives the call's result, with errno as the last try left
// it.
template <class Call>
auto until_not_interrupted(const FileStepHooks& steps, Call call) {
  decltype(call()) result;
  while ((result = call()) < 0 && errno == EINTR) steps.attend();
  return result;
}
