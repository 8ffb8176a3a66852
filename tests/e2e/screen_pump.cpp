#include "screen_pump.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }
}  // namespace

ScreenPump::ScreenPump(int master, int columns, int rows)
    : master_(master), screen_(std::make_unique<VtermScreen>(columns, rows)) {
  reader_ = std::thread([this] { pump(); });
}

ScreenPump::~ScreenPump() {
  stop();
  if (master_ >= 0) close(master_);
}

void ScreenPump::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (reader_.joinable()) reader_.join();
}

void ScreenPump::pump() {
  char buffer[4096];
  for (;;) {
    bool paused;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      paused = paused_;
    }
    if (paused) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 20ms, [this] { return stop_ || !paused_; });
      continue;
    }
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    std::string replies;
    {
      // Read under the lock, so that what has left the terminal is always
      // on the screen for anyone holding it (see all_output_seen()).
      std::lock_guard lock(mutex_);
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // EIO: the last slave descriptor is closed and everything is read.
        eof_ = true;
        changed_.notify_all();
        return;
      }
      screen_->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      replies = screen_->take_replies();
      bytes_written_ += static_cast<std::size_t>(n);
      keep_last_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    changed_.notify_all();
    if (!replies.empty()) (void)!write(master_, replies.data(), replies.size());
  }
}

void ScreenPump::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal's input is full until the program reads.
      pollfd p{master_, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kE2eTimeout).count()));
      if (ready == 0)
        throw std::runtime_error("the program has not read its input for " + std::to_string(kE2eTimeout.count()) +
                                 " s");
    } else if (n < 0 && errno != EINTR) {
      fail("write to the terminal");
    }
  }
}

void ScreenPump::resize(int columns, int rows) {
  std::lock_guard lock(mutex_);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // A new emulator of the new size, given the old picture as far as it
  // fits, with the modes the old one was in; whatever the program writes
  // from now on lands on it.
  const VtermScreen& old = *screen_;
  auto fresh = std::make_unique<VtermScreen>(columns, rows);
  std::string picture = "\x1b[?7l";
  for (int y = 0; y < std::min(rows, old.rows()); ++y) {
    picture += "\x1b[" + std::to_string(y + 1) + "H";
    for (int x = 0; x < std::min(columns, old.columns()); ++x) picture += old.cell(x, y);
  }
  const TermPos at = old.cursor();
  picture += "\x1b[" + std::to_string(std::min(at.y, rows - 1) + 1) + ";" +
             std::to_string(std::min(at.x, columns - 1) + 1) + "H";
  if (old.autowrap()) picture += "\x1b[?7h";
  if (!old.cursor_visible()) picture += "\x1b[?25l";
  fresh->feed(picture);
  fresh->take_replies();
  screen_ = std::move(fresh);
}

void ScreenPump::hang_up() {
  stop();
  close(master_);
  master_ = -1;
  std::lock_guard lock(mutex_);
  eof_ = true;
}

void ScreenPump::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void ScreenPump::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

bool ScreenPump::wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  // The wake-ups come from the reader; the short slice also covers a state
  // that is already there, and a program that has gone quiet.
  while (!done(*screen_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    changed_.wait_for(lock, 20ms);
  }
  return true;
}

void ScreenPump::keep_last_bytes(std::string_view bytes) {
  constexpr std::size_t kKept = 64;
  last_bytes_.append(bytes);
  if (last_bytes_.size() > kKept) last_bytes_.erase(0, last_bytes_.size() - kKept);
}

bool ScreenPump::wait_for_output_ending(std::string_view mark, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return std::string_view(last_bytes_).ends_with(mark); });
}

void ScreenPump::wait_for_end_of_output(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return eof_ || paused_; });
}

std::size_t ScreenPump::bytes_written() {
  std::lock_guard lock(mutex_);
  return bytes_written_;
}
