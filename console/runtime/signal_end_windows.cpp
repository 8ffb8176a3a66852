#include <windows.h>

#include <cstdlib>

#include "signal_calls.h"
#include "signal_end.h"

// Windows has no signals: what the POSIX build ends by one (an interrupt,
// a hang-up, a terminate) comes to a console program as a control event,
// and the system's own handler ends the program with STATUS_CONTROL_C_EXIT
// for every one of them. This end gives the same status, so that whoever
// started the program sees it ended by the event, not by a choice of its
// own, whichever signal stood for it.
void die_by_signal(int sig) {
  kWin32SignalCalls.exit_process(STATUS_CONTROL_C_EXIT);
  std::_Exit(128 + sig);  // only when the process could not be ended so
}
