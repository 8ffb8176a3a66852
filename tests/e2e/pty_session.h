#pragma once
// The real lexvocab binary in a pseudo-terminal, watched through libvterm.
// A reader thread pumps everything the program writes into the emulated
// screen (and the emulator's answers back to the program); tests send keys
// and wait, with a time limit, for the screen to reach a state.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vterm_screen.h"
#include "whole_files.h"

using namespace std::chrono_literals;

struct ExitStatus {
  bool exited = false;    // WIFEXITED
  int code = -1;          // WEXITSTATUS
  bool signaled = false;  // WIFSIGNALED
  int signal = 0;         // WTERMSIG
  std::string describe() const;
};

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
  static constexpr auto kTimeout = 5s;

  // Starts the program in a fresh temporary working directory, on a
  // terminal of the given size.
  explicit PtySession(int columns = 80, int rows = 25);
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `bytes`; fails when the terminal takes none of them for kTimeout.
  void send(std::string_view bytes);
  // Sends a signal to the program from outside.
  void signal(int sig);
  // Gives the terminal a new size, as a terminal window does: the kernel
  // signals SIGWINCH to the foreground job, and the emulated screen keeps
  // what fits of its picture.
  void resize(int columns, int rows);
  // Closes the master side, as a terminal window that is closed: the
  // program's side hangs up. Nothing more is read from it.
  void hang_up();
  // Writes to the terminal as another process would (a shell while the
  // program is stopped); it goes through the terminal's own output modes.
  void write_from_outside(std::string_view bytes);
  // Sets the terminal's modes from outside.
  void set_modes(const termios& modes);

  // Waits until `done` holds for the screen; false when the time ran out.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout = kTimeout);
  // True when everything the program has written so far is on the screen.
  // Once it is blocked and writes nothing more, waiting for this is exact.
  bool all_output_seen();
  // Waits until row `row` (from 1) reads exactly `text`.
  bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = kTimeout);

  // The end of the program, or nothing if it is still running after
  // `timeout`. Once it has ended, everything it wrote is on the screen.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kTimeout);
  bool running();
  // Wait for a report of a stop by a signal, or of a continue, that no
  // earlier call of the same wait has returned: a report left over from a
  // previous round of stop and continue never answers a new wait. False
  // when none comes within `timeout`.
  bool wait_stopped(std::chrono::milliseconds timeout = kTimeout);
  bool wait_continued(std::chrono::milliseconds timeout = kTimeout);

  // User plus system CPU time the running program has used so far, from
  // /proc (in clock ticks).
  std::chrono::microseconds cpu_time() const;
  // The same over the whole run, once it has ended (from wait4).
  std::chrono::microseconds cpu_time_at_end() const;
  // A "Vm..." line of /proc/PID/status, in KiB.
  long memory_kib(std::string_view field) const;
  // Bytes the program has written to the terminal so far.
  std::size_t bytes_written();
  // Types `bytes` and waits until the program has read them all: for keys
  // that show nothing, so that no screen can say they were taken. The count
  // comes from /proc and covers every read, so the program must read
  // nothing else meanwhile (no word file, no signal's wake-up).
  bool send_and_wait_read(std::string_view bytes, std::chrono::milliseconds timeout = kTimeout);

  // The system call the program is blocked in, from /proc/PID/syscall: its
  // number and first argument (the descriptor, for read and write), or
  // nothing while it runs.
  struct Syscall {
    long number = -1;
    long long first = -1;
    long long third = -1;  // openat's flags
  };
  std::optional<Syscall> blocked_in() const;
  // Waits until the program is blocked in system call `number`: on the
  // terminal (descriptors 0 to 2), or else on anything but the terminal.
  bool wait_blocked_in(long number, bool on_terminal = false, std::chrono::milliseconds timeout = kTimeout);
  // Waits until the program is blocked in openat asking for `access`
  // (O_RDONLY, O_WRONLY or O_RDWR): a FIFO's open, waiting for its other end.
  bool wait_blocked_opening(int access, std::chrono::milliseconds timeout = kTimeout);
  // Bytes the program has read with read(2) and the like, from /proc/PID/io.
  long long bytes_read() const;
  // Stops taking the program's output, as a terminal that is frozen, until
  // resume_reading(); the program's writes then wait once the pty is full.
  void pause_reading();
  void resume_reading();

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
  pid_t pid() const { return pid_; }

 private:
  // A change of the program's state as waitpid reports it, with its usage.
  struct StatusRecord {
    int status = 0;
    rusage usage{};
  };

  void pump();
  void stop_reader();
  // Takes the changes of state that have been reported, waiting at most
  // `timeout` for the first; true if there was one.
  bool take_status(std::chrono::milliseconds timeout);
  // Waits until `reports` passes `answered`, which then catches up.
  bool wait_report(const std::size_t& reports, std::size_t& answered, std::chrono::milliseconds timeout);
  void reap(const StatusRecord& record);

  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the end
  pid_t pid_ = -1;
  pid_t leader_ = -1;     // with job control: the session leader
  int status_pipe_ = -1;  // with job control: where the leader reports
  // Stop and continue reports taken, and how many of each a wait has returned.
  std::size_t stops_ = 0;
  std::size_t continues_ = 0;
  std::size_t stops_answered_ = 0;
  std::size_t continues_answered_ = 0;
  std::optional<ExitStatus> status_;
  rusage usage_{};
  std::filesystem::path dir_;
  bool own_dir_ = true;  // made for this session, and removed with it
  termios modes_before_{};
  termios modes_after_{};
  int flags_after_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<VtermScreen> screen_;
  std::size_t bytes_written_ = 0;
  bool eof_ = false;
  bool stop_ = false;
  bool paused_ = false;
  std::thread reader_;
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
testing::AssertionResult shows(PtySession& s, const std::vector<std::string>& want, ScreenPos at);
testing::AssertionResult exits_with(PtySession& s, int code);
testing::AssertionResult killed_by(PtySession& s, int sig);
// The terminal's modes equal those before the start, field by field.
testing::AssertionResult modes_restored(const PtySession& s);

// A directory of the test's own, apart from the program's working directory
// (for standard streams sent to files); removed at the end.
class OwnDir {
 public:
  OwnDir();
  ~OwnDir();
  OwnDir(const OwnDir&) = delete;
  OwnDir& operator=(const OwnDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> files_in(const std::filesystem::path& dir);

}  // namespace e2e
