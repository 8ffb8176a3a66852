#include "ctrl_events.h"

#include <atomic>

namespace {

std::atomic<bool> break_arrived{false};

}  // namespace

HANDLE ctrl_break_event() {
  // Auto-reset: one wake-up per arrival, and the flag says what it was for.
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_console_ctrl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // a close or log-off ends the process
  break_arrived.store(true);
  SetEvent(ctrl_break_event());
  return TRUE;
}

bool take_ctrl_break() { return break_arrived.exchange(false); }

bool ctrl_break_pending() { return break_arrived.load(); }
