#pragma once
// The one way the program dies by a signal: the system's own calls, apart
// from the rest of the run-time, so another system has its twin of just
// this.

// Ends the process by `sig` itself, at its default action, so that the
// shell sees the real cause; only when the signal cannot end it, by
// _exit(128 + sig).
[[noreturn]] void die_by_signal(int sig);
