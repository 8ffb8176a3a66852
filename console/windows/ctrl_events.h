#pragma once
// Ctrl-C and Ctrl-Break reach a console program as control events, on a
// thread the system starts for them. The handler only sets a flag and an
// event, which wakes the device's wait for keys; the console acts on the
// break at its next step.

#include <windows.h>

// The handler the device hands to SetConsoleCtrlHandler.
BOOL WINAPI on_console_ctrl(DWORD event);

// True once after a Ctrl-C or Ctrl-Break has arrived.
bool take_ctrl_break();
// True while one has arrived and not been taken.
bool ctrl_break_pending();
// Set when one arrives: the device waits on it beside the console's input.
// Made at the first call.
HANDLE ctrl_break_event();
