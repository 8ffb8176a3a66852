#pragma once
// The one way the program dies by a signal: the system's own calls, apart
// from the rest of the run-time, so another system has its twin of just
// this (signal_end_windows.cpp).

// Ends the process by `sig` itself, at its default action, so that the
// shell sees the real cause; only when the signal cannot end it, by
// _exit(128 + sig). On Windows, with the status its own handler of a
// console's control events gives (STATUS_CONTROL_C_EXIT).
[[noreturn]] void die_by_signal(int sig);
