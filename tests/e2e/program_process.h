#pragma once
// The program's process and its changes of state: started as the leader of
// its own session on its terminal, or with job control as the foreground
// job of a session leader that stands for the shell (so that stop signals
// really stop it: on its own, as the leader of an orphaned process group,
// the kernel would discard them).

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

#include "exit_status.h"
#include "launch.h"

class ProgramProcess {
 public:
  // Starts `launch`, whose command names the terminal. `at_end` runs once,
  // when the end has been taken and before any wait reports it.
  ProgramProcess(const Launch& launch, bool job_control, std::function<void()> at_end);
  // Kills the program if it still runs, and reaps it (and the leader).
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends a signal from outside.
  void signal(int sig);
  // The end, or nothing if it is still running after `timeout`.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  // Wait for a report of a stop by a signal, or of a continue, that no
  // earlier call of the same wait has returned; false when none comes
  // within `timeout`.
  bool wait_stopped(std::chrono::milliseconds timeout);
  bool wait_continued(std::chrono::milliseconds timeout);
  // User plus system CPU time over the whole run, once it has ended.
  std::chrono::microseconds cpu_time_at_end() const;

  // A change of state as wait4 reports it, with its usage: also the record
  // the leader sends through its report pipe.
  struct Report {
    int status = 0;
    rusage usage{};
  };

 private:
  // Takes the reports that have come, waiting at most `timeout` for the
  // first; true if there was one.
  bool take_reports(std::chrono::milliseconds timeout);
  std::optional<Report> next_report();
  bool wait_report(const std::size_t& reports, std::size_t& answered, std::chrono::milliseconds timeout);
  void reap(const Report& report);

  pid_t pid_ = -1;
  pid_t leader_ = -1;  // with job control: the session leader
  int reports_ = -1;   // with job control: where the leader reports, non-blocking
  std::function<void()> at_end_;
  std::size_t stops_ = 0;
  std::size_t continues_ = 0;
  std::size_t stops_answered_ = 0;
  std::size_t continues_answered_ = 0;
  std::optional<ExitStatus> status_;
  rusage usage_{};
};
