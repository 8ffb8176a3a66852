#pragma once
// The master side of the program's terminal: a reader thread pumps
// everything the program writes into an emulated screen (libvterm) and
// sends the emulator's answers back; keys go the other way.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "timeout.h"
#include "vterm_screen.h"

class ScreenPump {
 public:
  // Takes `master` (non-blocking) and reads it from now on.
  ScreenPump(int master, int columns, int rows);
  ~ScreenPump();
  ScreenPump(const ScreenPump&) = delete;
  ScreenPump& operator=(const ScreenPump&) = delete;

  // Types `bytes`; throws when the terminal takes none of them for
  // kE2eTimeout.
  void send(std::string_view bytes);
  // A new size, as a terminal window gets: the kernel signals SIGWINCH to
  // the foreground job, and the screen keeps what fits of its picture.
  void resize(int columns, int rows);
  // Closes the master side, as a terminal window that is closed.
  void hang_up();
  // Stops taking the output, as a frozen terminal, until resume().
  void pause();
  void resume();

  // Waits until `done` holds for the screen; false when the time ran out.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout);
  // Waits until the output read so far ends with `mark`; false when the
  // time ran out.
  bool wait_for_output_ending(std::string_view mark, std::chrono::milliseconds timeout);
  // Waits until all output is read and the terminal reports its end (the
  // last slave descriptor closed), or reading is paused.
  void wait_for_end_of_output(std::chrono::milliseconds timeout);
  std::size_t bytes_written();
  // Runs `look` on the screen under the reader's lock.
  template <class Look>
  auto look(Look look) {
    std::lock_guard lock(mutex_);
    return look(static_cast<const VtermScreen&>(*screen_));
  }

 private:
  void pump();
  void stop();
  void keep_last_bytes(std::string_view bytes);

  int master_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<VtermScreen> screen_;
  std::size_t bytes_written_ = 0;
  std::string last_bytes_;  // the end of the output, for a mark to be found
  bool eof_ = false;
  bool stop_ = false;
  bool paused_ = false;
  std::thread reader_;
};
