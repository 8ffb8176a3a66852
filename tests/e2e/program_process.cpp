/*
 * Starts one program and turns each change of its state into a count of stops, a count of
 * continues or a final exit status. Without job control the parent calls wait4 on the program
 * itself; with it, a forked leader does so and forwards each result through a pipe, after sending
 * the job's pid. Both routes meet in next_report, and take_reports feeds what it returns to the
 * counters or to reap. The public waits are loops around take_reports, so state moves forward only
 * while one of them, or running, is being called.
 */
#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Only an interrupted write is tried again; after any other error the record is dropped and the
// caller goes on.
void write_record(int fd, const void* data, std::size_t size) {
  // Records are far below PIPE_BUF, so each write is whole.
  while (write(fd, data, size) < 0 && errno == EINTR) {
  }
}

// In the job's child: its own process group, made the terminal's foreground
// job before it runs, so that setting the modes does not stop it.
[[noreturn]] void become_foreground_job(const Launch& launch, int report) {
  close(report);
  setpgid(0, 0);
  // The new group is still in the background here, and tcsetpgrp from a background group raises
  // SIGTTOU, which by default stops the caller. With the signal blocked the call goes through.
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
  tcsetpgrp(launch.command().terminal, getpid());
  launch.become_program();
}

// The session leader, standing for the shell: it keeps only what it needs,
// so that closing the master really hangs the terminal up, starts the
// program as its job, and reports the job's pid, then every change of its
// state, until it ends.
[[noreturn]] void lead_job(const Launch& launch, int report, int max_fd) {
  const Command& c = launch.command();
  for (int fd = 3; fd < max_fd; ++fd)
    if (fd != report && fd != c.terminal && fd != c.in && fd != c.out && fd != c.err) close(fd);
  // Handlers and ignored signals inherited from the test runner are cleared. The calls for SIGKILL
  // and SIGSTOP fail, and that is harmless.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  ::signal(SIGHUP, SIG_IGN);  // it must live to report the program's end
  const pid_t job = fork();
  if (job == 0) become_foreground_job(launch, report);
  // Parent and child both set the group, so it exists whichever of them runs first.
  if (job > 0) setpgid(job, job);
  // The pid goes out even when fork failed: the constructor is blocked reading it and turns -1
  // into an error.
  write_record(report, &job, sizeof job);
  if (job < 0) _exit(1);
  close(c.terminal);
  for (;;) {
    ProgramProcess::Report r;
    if (wait4(job, &r.status, WUNTRACED | WCONTINUED, &r.usage) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    write_record(report, &r, sizeof r);
    if (WIFEXITED(r.status) || WIFSIGNALED(r.status)) _exit(0);
  }
}

std::chrono::microseconds of(const timeval& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

ProgramProcess::ProgramProcess(const Launch& launch, bool job_control, std::function<void()> at_end)
    : at_end_(std::move(at_end)) {
  if (!job_control) {
    pid_ = launch.start();
    return;
  }
  // Close-on-exec keeps the write end out of the program. A copy there would stop the reader from
  // seeing end of file when the leader dies.
  int report[2] = {-1, -1};
  if (pipe(report) != 0) fail("pipe");
  for (const int end : report) fcntl(end, F_SETFD, FD_CLOEXEC);
  // Worked out before the fork: the child may only make async-signal-safe calls.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Bounds the leader's closing loop: a limit of 1024 is used as it is, while an unlimited one or
  // 1000000 becomes 65536.
  const int max_fd =
      files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : static_cast<int>(files.rlim_cur);
  leader_ = fork();
  if (leader_ < 0) fail("fork");
  if (leader_ == 0) {
    lead_new_session_on(launch.command().terminal);
    lead_job(launch, report[1], max_fd);
  }
  // With the parent's copy gone, a leader that dies early makes the read below return 0 instead of
  // blocking for good.
  close(report[1]);
  reports_ = report[0];
  if (read(reports_, &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_) || pid_ < 0) fail("job start");
  fcntl(reports_, F_SETFL, O_NONBLOCK);
}

// A leader_ of -1 means no job control, a positive one a leader not yet reaped, and 0 one that
// reap has collected. With a leader, the kill makes its wait4 return, and it exits after the last
// report; the pipe is closed only after that, so this report still has a reader. The at_end
// callback is not run from here.
ProgramProcess::~ProgramProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    if (leader_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  if (leader_ > 0) {
    int status = 0;
    waitpid(leader_, &status, 0);
  }
  if (reports_ >= 0) close(reports_);
}

void ProgramProcess::signal(int sig) {
  if (::kill(pid_, sig) != 0) fail("kill");
}

std::optional<ProgramProcess::Report> ProgramProcess::next_report() {
  Report r;
  if (leader_ < 0) {
    const pid_t w = wait4(pid_, &r.status, WNOHANG | WUNTRACED | WCONTINUED, &r.usage);
    if (w < 0 && errno != EINTR) fail("wait4");
    if (w == pid_) return r;
    return std::nullopt;
  }
  const ssize_t n = read(reports_, &r, sizeof r);
  if (n == 0) throw std::runtime_error("the session leader ended without the program's status");
  if (n < 0 && errno != EAGAIN && errno != EINTR) fail("read the program's status");
  if (n == static_cast<ssize_t>(sizeof r)) return r;
  return std::nullopt;
}

// Once a report has come, the loop takes whatever else is queued and returns without sleeping. A
// stop and a continue that are both waiting are thus counted in one call. A timeout of zero still
// polls once.
bool ProgramProcess::take_reports(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool seen = false;
  while (!status_) {
    if (const auto r = next_report()) {
      seen = true;
      if (WIFSTOPPED(r->status))
        ++stops_;
      else if (WIFCONTINUED(r->status))
        ++continues_;
      else
        reap(*r);
      continue;  // there may be more
    }
    if (seen || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  return seen;
}

// The leader is reaped before at_end_ runs, so it holds no descriptor by then, and clearing
// leader_ keeps the destructor from waiting for it again.
void ProgramProcess::reap(const Report& report) {
  status_ = ExitStatus::of(report.status);
  usage_ = report.usage;
  if (leader_ > 0) {
    int ignored = 0;
    waitpid(leader_, &ignored, 0);  // it ends right after its report
    leader_ = 0;
  }
  if (at_end_) at_end_();
}

// take_reports also returns for stops and continues, so the loop goes on with the time that is
// left until the end itself comes.
std::optional<ExitStatus> ProgramProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    take_reports(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  return status_;
}

bool ProgramProcess::running() {
  take_reports(0ms);
  return !status_;
}

// `reports` refers to the member that take_reports increments, so the loop sees it change. Success
// catches up in one step: with two stops counted and none answered, one call returns true and the
// next waits for a third.
bool ProgramProcess::wait_report(const std::size_t& reports, std::size_t& answered, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  take_reports(0ms);
  while (reports == answered && !status_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    take_reports(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  if (reports == answered) return false;
  answered = reports;
  return true;
}

bool ProgramProcess::wait_stopped(std::chrono::milliseconds timeout) {
  return wait_report(stops_, stops_answered_, timeout);
}

bool ProgramProcess::wait_continued(std::chrono::milliseconds timeout) {
  return wait_report(continues_, continues_answered_, timeout);
}

// The usage comes from wait4 on the program, so the leader's own time is not in it.
std::chrono::microseconds ProgramProcess::cpu_time_at_end() const {
  if (!status_) throw std::runtime_error("the program has not ended");
  return of(usage_.ru_utime) + of(usage_.ru_stime);
}
