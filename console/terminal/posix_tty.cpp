#include "posix_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "compat.h"

namespace {

// The modes found at start-up, put back at every end.
struct termios saved_modes;
int modes_fd = -1;
int reset_fd = -1;
int watch_fd = -1;
UndoList changes;

// No signal handler restarts calls, so a drain that a signal cuts short is
// tried again.
bool set_modes(int fd, int when, const struct termios& modes) {
  int result;
  do {
    result = tcsetattr(fd, when, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// A program that has been put in the background still puts the modes back
// as it found them, rather than stopping at the end. Async-signal-safe.
void put_back_modes(bool drain) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  set_modes(modes_fd, drain ? TCSADRAIN : TCSANOW, saved_modes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void unwatch_input() {
  if (watch_fd < 0) return;
  close(watch_fd);
  watch_fd = -1;
}

}  // namespace

UndoList& tty_changes() { return changes; }

void tty_undo(const TtyUndo& step, bool drain) {
  switch (step.kind) {
    case TtyUndo::Kind::Watch:
      unwatch_input();
      break;
    case TtyUndo::Kind::Modes:
      put_back_modes(drain);
      break;
    case TtyUndo::Kind::Bytes:
      break;  // the back end sends those
  }
}

void tty_emergency_restore() {
  // The steps newest first, as every end takes them; the bytes of the ones
  // in a row go out in one write.
  char bytes[64];
  std::size_t length = 0;
  const auto send = [&] {
    [[maybe_unused]] const ssize_t n = write(reset_fd, bytes, length);
    length = 0;
  };
  for (std::size_t i = changes.size(); i-- > 0;) {
    const TtyUndo& step = changes[i];
    if (step.kind != TtyUndo::Kind::Bytes) {
      if (length > 0) send();
      tty_undo(step, false);
    } else {
      if (length + step.bytes.size() > sizeof bytes) send();
      for (std::size_t k = 0; k < step.bytes.size() && length < sizeof bytes; ++k) bytes[length++] = step.bytes[k];
    }
  }
  if (length > 0) send();
  changes.clear();
}

bool tty_save_modes(int in_fd, int out_fd) {
  if (tcgetattr(in_fd, &saved_modes) != 0) return false;
  modes_fd = in_fd;
  reset_fd = out_fd;
  return true;
}

bool tty_set_raw() {
  if (modes_fd < 0) return false;
  struct termios modes = saved_modes;
  // Keys arrive one by one and untranslated; Ctrl-C, Ctrl-S and Ctrl-Z are
  // plain keys that the console interprets itself. Output is not processed,
  // so LF is a pure line feed.
  modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_oflag &= ~OPOST;
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // On the list first, so a crash in the middle still puts the modes back.
  const bool listed = changes.push({TtyUndo::Kind::Modes, {}});
  if (!set_modes(modes_fd, TCSADRAIN, modes)) {
    if (listed) changes.pop();
    return false;
  }
  return true;
}

void tty_discard_input(int fd) { tcflush(fd, TCIFLUSH); }

TtyWrite tty_write(int fd, std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      // A blocking terminal takes less only when a signal cut into the wait.
      const bool cut_short = static_cast<std::size_t>(n) < bytes.size();
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (cut_short) return TtyWrite::Interrupted;
    } else if (n < 0 && errno == EAGAIN) {
      // Someone else made the terminal non-blocking: wait until it takes more.
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno == EINTR) return TtyWrite::Interrupted;
    } else if (n < 0 && errno == EINTR) {
      return TtyWrite::Interrupted;
    } else {
      return TtyWrite::Gone;
    }
  }
  return TtyWrite::Done;
}

void tty_discard_output(int fd) { tcflush(fd, TCOFLUSH); }

void tty_watch_input(int in_fd) {
  if (watch_fd >= 0) return;
  char name[256] = {};
  if (ttyname_r(in_fd, name, sizeof name) != 0) return;
  const int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (!raise_on_input(fd)) {
    close(fd);
    return;
  }
  watch_fd = fd;
  changes.push({TtyUndo::Kind::Watch, {}});
}

bool tty_write_all(int fd, std::string_view bytes) {
  TtyWrite result;
  while ((result = tty_write(fd, bytes)) == TtyWrite::Interrupted) {
  }
  return result == TtyWrite::Done;
}

TtyWait tty_wait(int fd, int wakeup_fd, std::optional<std::chrono::milliseconds> limit) {
  struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeup_fd, POLLIN, 0}};
  const int timeout = limit ? static_cast<int>(limit->count()) : -1;
  const int n = poll(fds, wakeup_fd >= 0 ? 2 : 1, timeout);
  if (n < 0) return errno == EINTR ? TtyWait::Wakeup : TtyWait::HangUp;
  if (n == 0) return TtyWait::Timeout;
  if (wakeup_fd >= 0 && (fds[1].revents & POLLIN)) return TtyWait::Wakeup;
  if (fds[0].revents & POLLIN) return TtyWait::Input;
  return TtyWait::HangUp;  // POLLHUP, POLLERR or POLLNVAL with nothing to read
}

ssize_t tty_read(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return -1;
    return 0;  // end of file or EIO: the terminal has hung up
  }
}

TtySize tty_size(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || (size.ws_col == 0 && size.ws_row == 0)) return {80, 25};
  return {size.ws_col, size.ws_row};
}
