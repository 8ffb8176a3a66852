#pragma once
// The real lexvocab binary in a pseudo-terminal, watched through libvterm.
// A reader thread pumps everything the program writes into the emulated
// screen (and the emulator's answers back to the program); tests send keys
// and wait, with a time limit, for the screen to reach a state.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vterm_screen.h"

using namespace std::chrono_literals;

struct ExitStatus {
  bool exited = false;  // WIFEXITED
  int code = -1;        // WEXITSTATUS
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

class PtySession {
 public:
  static constexpr auto kTimeout = 5s;

  // Starts the program in a fresh temporary working directory, on a
  // terminal of the given size.
  explicit PtySession(int columns = 80, int rows = 25);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // Sends a signal to the program from outside.
  void signal(int sig);

  // Waits until `done` holds for the screen; false when the time ran out.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done,
                  std::chrono::milliseconds timeout = kTimeout);
  // Waits until row `row` (from 1) reads exactly `text`.
  bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = kTimeout);
  // Waits until the program has written nothing for `quiet`: a point at
  // which it has dealt with the keys sent so far, or never will.
  void settle(std::chrono::milliseconds quiet = 300ms, std::chrono::milliseconds timeout = kTimeout);

  // The end of the program, or nothing if it is still running after
  // `timeout`. Once it has ended, everything it wrote is on the screen.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kTimeout);
  bool running();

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

  const std::filesystem::path& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

 private:
  void pump();
  void reap(int status);

  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the end
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  std::filesystem::path dir_;
  termios modes_before_{};
  termios modes_after_{};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  VtermScreen screen_;
  std::chrono::steady_clock::time_point last_output_;
  bool eof_ = false;
  bool stop_ = false;
  std::thread reader_;
};

// Field-by-field differences between two sets of terminal modes; empty
// when they agree.
std::string modes_difference(const termios& before, const termios& after);

// The rows of a plain-text screen fixture in tests/e2e/screens.
std::vector<std::string> screen_fixture(std::string_view name);

// Side by side, for a failure message; rows that differ are marked.
std::string compare_rows(const std::vector<std::string>& want, const std::vector<std::string>& got);
