#pragma once
// The console's calls that Linux does better than POSIX, each beside the
// POSIX fallback that keeps the behaviour. Nothing else in the console
// makes a Linux-only call.

#include <signal.h>

#include "platform.h"

// The signal the terminal raises when input arrives (see raise_on_input):
// Linux lets it be chosen, and SIGURG, whose default is to ignore it, can
// then never end the program; elsewhere it is SIGIO.
#if LEXVOCAB_LINUX
inline constexpr int kInputSignal = SIGURG;
#else
inline constexpr int kInputSignal = SIGIO;
#endif

// A pipe whose ends are both close-on-exec and non-blocking. False, with
// nothing left open, when it cannot be made.
bool open_wakeup_pipe(int (&ends)[2]);

// Has `fd` raise kInputSignal at this process whenever input arrives on it
// (O_ASYNC), and makes it non-blocking. False when it cannot.
bool raise_on_input(int fd);

// The reminder: a one-shot timer that raises `sig` at this process once
// `nanoseconds` have passed (0 calls it off). POSIX timers where the system
// has them; where it has none (macOS), open_reminder says false and
// set_reminder does nothing. set_reminder is async-signal-safe.
bool open_reminder(int sig);
void set_reminder(long nanoseconds);
void close_reminder();
