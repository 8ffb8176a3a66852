#include "process_calls.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

constinit const ProcessCalls kPosixCalls{::posix_spawn, ::waitpid,   &kPosixSignalCalls,
                                         ::sigsuspend,  ::tcgetpgrp, ::tcsetpgrp};

}  // namespace

const ProcessCalls& posix_process_calls() { return kPosixCalls; }
