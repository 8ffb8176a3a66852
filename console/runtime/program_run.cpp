/*
 * Brings both ways out of the body, a return and a thrown ProgramEnd, to one ending.
 */
#include "program_run.h"

#include "runtime.h"
#include "signal_end.h"

int run_to_end(const std::function<void()>& body, const EndSteps& steps) {
  ProgramEnd ended{0, 0};
  try {
    body();
    // Throws as well, so a plain return also resets EXITCODE and ERRORADDR.
    program_end(0);
  } catch (const ProgramEnd& end) {
    ended = end;
  }
  if (steps.wind_down != nullptr) steps.wind_down();
  if (ended.signal != 0) die_by_signal(ended.signal);
  if (ERRORADDR) {
    if (steps.show_failure_message != nullptr) steps.show_failure_message(failure_message(EXITCODE, *ERRORADDR));
    write_reason_line();
  }
  return ended.exit_status;
}
