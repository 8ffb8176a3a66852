#pragma once
// The real lexvocab binary in a pseudo-terminal, watched through libvterm:
// its process (program_process.h), its screen (screen_pump.h) and what
// /proc says of it (proc_probes.h), in one value. Tests send keys and wait,
// with a time limit, for the screen or the process to reach a state.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "expected_end.h"
#include "proc_probes.h"
#include "program_process.h"
#include "screen_pump.h"
#include "temp_dir.h"
#include "vterm_screen.h"
#include "whole_files.h"

// A column and a row from 1, as the program counts them.
struct ScreenPos {
  int column = 0;
  int row = 0;
  friend bool operator==(const ScreenPos&, const ScreenPos&) = default;
};
std::ostream& operator<<(std::ostream& os, const ScreenPos& p);

// How the program is started, beyond the usual terminal and environment.
struct SessionOptions {
  int columns = 80;
  int rows = 25;
  // What runs instead of the lexvocab built with the tests (wine, with the
  // Windows build's program as its first argument), and its argv[0].
  std::optional<std::filesystem::path> binary;
  std::string name = "lexvocab";
  // The arguments after the program's name.
  std::vector<std::string> args;
  // Set on top of the usual environment; nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Ignored when the program starts, as a parent such as nohup leaves them.
  std::vector<int> ignored_signals;
  // Instead of the terminal (stdin opened for reading, the others created).
  std::optional<std::filesystem::path> stdin_from;
  std::optional<std::filesystem::path> stdout_to;
  std::optional<std::filesystem::path> stderr_to;
  // Standard error a pipe whose reader has already closed it, as `| true`
  // leaves it once true has ended; before stderr_to.
  bool stderr_to_closed_pipe = false;
  // The program runs as a job of a session leader that stands for the shell,
  // so that stop signals really stop it: on its own, as the leader of an
  // orphaned process group, the kernel would discard them.
  bool job_control = false;
  // A directory to run in, shared with another session, instead of a fresh
  // one; the session leaves it in place.
  std::optional<std::filesystem::path> dir;
  // RLIMIT_FSIZE for the program, in bytes.
  std::optional<rlim_t> file_size_limit;
};

class PtySession {
 public:
  static constexpr auto kTimeout = kE2eTimeout;

  // Starts the program in a fresh temporary working directory, on a
  // terminal of the given size.
  explicit PtySession(int columns = 80, int rows = 25);
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `bytes`; fails when the terminal takes none of them for kTimeout.
  void send(std::string_view bytes) { pump_->send(bytes); }
  // Sends a signal to the program from outside.
  void signal(int sig) { process_->signal(sig); }
  // Gives the terminal a new size, as a terminal window does: the kernel
  // signals SIGWINCH to the foreground job, and the emulated screen keeps
  // what fits of its picture.
  void resize(int columns, int rows) { pump_->resize(columns, rows); }
  // Closes the master side, as a terminal window that is closed: the
  // program's side hangs up. Nothing more is read from it.
  void hang_up() { pump_->hang_up(); }
  // Writes to the terminal as another process would (a shell while the
  // program is stopped); it goes through the terminal's own output modes.
  void write_from_outside(std::string_view bytes);
  // Sets the terminal's modes from outside.
  void set_modes(const termios& modes);

  // Waits until `done` holds for the screen; false when the time ran out.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout = kTimeout) {
    return pump_->wait_until(done, timeout);
  }
  // Once the program is blocked and writes nothing more: the bytes on the
  // terminal so far, a mark written from outside behind them included. The
  // kernel may still hold some of the program's output on its way to the
  // reader; the mark comes after all of it, so when the mark has been read,
  // so has all of that. Nothing when the mark did not come in time.
  std::optional<std::size_t> bytes_written_up_to_a_mark();
  // Waits until row `row` (from 1) reads exactly `text`.
  bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = kTimeout);

  // The end of the program, or nothing if it is still running after
  // `timeout`. Once it has ended, everything it wrote is on the screen.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kTimeout) {
    return process_->wait_exit(timeout);
  }
  bool running() { return process_->running(); }
  // Wait for a report of a stop by a signal, or of a continue, that no
  // earlier call of the same wait has returned: a report left over from a
  // previous round of stop and continue never answers a new wait. False
  // when none comes within `timeout`.
  bool wait_stopped(std::chrono::milliseconds timeout = kTimeout) { return process_->wait_stopped(timeout); }
  bool wait_continued(std::chrono::milliseconds timeout = kTimeout) { return process_->wait_continued(timeout); }

  // User plus system CPU time the running program has used so far, from
  // /proc (in clock ticks).
  std::chrono::microseconds cpu_time() const { return proc::cpu_time(pid()); }
  // The same over the whole run, once it has ended (from wait4).
  std::chrono::microseconds cpu_time_at_end() const { return process_->cpu_time_at_end(); }
  // A "Vm..." line of /proc/PID/status, in KiB.
  long memory_kib(std::string_view field) const { return proc::memory_kib(pid(), field); }
  // Bytes the program has written to the terminal so far.
  std::size_t bytes_written() { return pump_->bytes_written(); }
  // Types `bytes` and waits until the program has read them all: for keys
  // that show nothing, so that no screen can say they were taken. The count
  // comes from /proc and covers every read, so the program must read
  // nothing else meanwhile (no word file, no signal's wake-up).
  bool send_and_wait_read(std::string_view bytes, std::chrono::milliseconds timeout = kTimeout);

  // The system call the program is blocked in (see proc::blocked_in).
  std::optional<proc::Syscall> blocked_in() const { return proc::blocked_in(pid()); }
  // Waits until the program is blocked in system call `number`: on the
  // terminal (descriptors 0 to 2), or else on anything but the terminal.
  bool wait_blocked_in(long number, bool on_terminal = false, std::chrono::milliseconds timeout = kTimeout);
  // Waits until the program is blocked in openat asking for `access`
  // (O_RDONLY, O_WRONLY or O_RDWR): a FIFO's open, waiting for its other end.
  bool wait_blocked_opening(int access, std::chrono::milliseconds timeout = kTimeout);
  // Bytes the program has read with read(2) and the like, from /proc/PID/io.
  long long bytes_read() const { return proc::bytes_read(pid()); }
  // Stops taking the program's output, as a terminal that is frozen, until
  // resume_reading(); the program's writes then wait once the pty is full.
  void pause_reading() { pump_->pause(); }
  void resume_reading() { pump_->resume(); }

  // Snapshots of the emulated terminal, taken under the reader's lock.
  std::string row(int row);  // from 1, trailing blanks dropped
  std::vector<std::string> rows();
  ScreenPos cursor();
  bool cursor_visible();
  bool autowrap();
  std::string dump();

  // The terminal's modes before the program started, and now (after the
  // end: as the program left them).
  const termios& modes_before() const { return modes_before_; }
  termios modes_now() const;
  // The file status flags (O_NONBLOCK and the like) of the terminal's open
  // file, which the program's standard streams share; after the end, as the
  // program left them.
  int status_flags_now() const;

  const std::filesystem::path& dir() const { return dir_; }
  pid_t pid() const { return process_->pid(); }

 private:
  // At the end: the modes as the program left them; then the last slave
  // descriptor goes, so the reader sees the end once the output is all read.
  void keep_what_the_program_left();

  std::optional<TempDir> own_dir_;  // made for this session, and removed with it
  std::filesystem::path dir_;
  int slave_ = -1;  // kept open so the modes can be read after the end
  termios modes_before_{};
  termios modes_after_{};
  int flags_after_ = 0;
  std::unique_ptr<ScreenPump> pump_;
  std::unique_ptr<ProgramProcess> process_;
};

// Field-by-field differences between two sets of terminal modes; empty
// when they agree.
std::string modes_difference(const termios& before, const termios& after);

// The rows of a plain-text screen fixture in tests/e2e/screens.
std::vector<std::string> screen_fixture(std::string_view name);

// Side by side, for a failure message; rows that differ are marked.
std::string compare_rows(const std::vector<std::string>& want, const std::vector<std::string>& got);

// Checks the end-to-end tests share.
namespace e2e {

inline constexpr ScreenPos kMenuCursor{1, 20};
std::vector<std::string> menu();
// The rows of a screen: `top` first, the rest blank.
std::vector<std::string> screen_of(std::vector<std::string> top, int rows = 25);

// The terminal comes to show exactly `want`, with the cursor at `at`.
testing::AssertionResult shows(PtySession& s, const std::vector<std::string>& want, ScreenPos at,
                               std::chrono::milliseconds timeout = PtySession::kTimeout);
testing::AssertionResult exits_with(PtySession& s, int code);
testing::AssertionResult killed_by(PtySession& s, int sig);
// The terminal's modes equal those before the start, field by field.
testing::AssertionResult modes_restored(const PtySession& s);

std::vector<std::string> files_in(const std::filesystem::path& dir);

}  // namespace e2e
