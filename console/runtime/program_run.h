#pragma once
// The one way a run of the program comes to its end, on the terminal and
// in the forms alike: the body runs until it returns or meets program_end;
// what the run put up is taken down; then a failure stop's message and
// reason line are written, and an end by a signal dies by it.

#include <functional>
#include <string>

// What a run puts up and takes down around the end; each may be nullptr.
struct EndSteps {
  // First, however the body ended: the console closed, the handlers put
  // back.
  void (*wind_down)() = nullptr;
  // Where a failure stop's message ("Runtime error ...") goes, before its
  // reason line; without it the reason line alone says what failed.
  void (*show_failure_message)(const std::string& message) = nullptr;
};

// Runs `body` to its end and gives the exit status: 0 when it returns, or
// the status of the program_end it met. A failure stop writes its reason
// line (and the note in force, runtime.h's FailureNote) to standard error;
// an end by a signal (program_end_by_signal) dies by that signal once the
// run is wound down.
int run_to_end(const std::function<void()>& body, const EndSteps& steps = {});
