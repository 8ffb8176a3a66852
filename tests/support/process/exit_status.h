#pragma once
// How a child ended, as waitpid reports it, and in words for a failure
// message or a tool's report.

#include <chrono>
#include <optional>
#include <string>

struct ExitStatus {
  bool exited = false;    // WIFEXITED
  int code = -1;          // WEXITSTATUS
  bool signaled = false;  // WIFSIGNALED
  int signal = 0;         // WTERMSIG

  // From a status that waitpid gave for an end (not a stop).
  static ExitStatus of(int wait_status);
  bool exited_with(int c) const { return exited && code == c; }
  bool killed_by(int sig) const { return signaled && signal == sig; }
  // "exited with status 5", "killed by signal 15 (Terminated)".
  std::string describe() const;
};

// Waits for `pid` to end, through interruptions.
ExitStatus wait_for_end(int pid);
// The same for at most `limit`; nothing if it is still running then.
std::optional<ExitStatus> end_within(int pid, std::chrono::milliseconds limit);
