/*
 * Fills the table with the system's own functions, unwrapped.
 */
#include "signal_calls.h"

constinit const SignalCalls kPosixSignalCalls{::kill, ::sigaction, ::sigprocmask};
