// A screen write to a terminal that has stopped reading waits; a signal cuts
// into the wait, the back end looks at what arrived and writes on. A signal
// that asks for the end and comes after that look, just before the write
// waits again, cuts into nothing: the end must still come. The question to
// the console (is a break pending?) is the last thing the back end asks
// before it writes again, so the test raises the signal there. It runs in a child on a pty of its own, whose
// other end nobody reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "expected_end.h"
#include "linux_proc.h"
#include "openpty.h"
#include "screen.h"
#include "signals.h"
#include "tty_device.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUp = 5s;
constexpr int kSetUpFailed = 3;

bool raise_the_end_once() {
  static bool raised = false;
  if (!raised) {
    raised = true;
    raise(SIGTERM);
  }
  return false;
}

[[noreturn]] void write_until_the_terminal_is_full() {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = kScreenWidth;
  size.ws_row = kScreenHeight;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) _exit(kSetUpFailed);
  install_signal_handlers();
  TtyDevice device(slave, slave, true, {raise_the_end_once});
  if (!device.start()) _exit(kSetUpFailed);
  Screen screen;
  for (int i = 0;; ++i) {
    // Every row changes, so every screen is written whole.
    for (int row = 1; row <= kScreenHeight; ++row) {
      screen.gotoxy(1, row);
      for (int x = 1; x < kScreenWidth; ++x) screen.put(static_cast<std::uint8_t>('a' + (i + row) % 26));
    }
    device.show(screen);
  }
}

// The child is blocked in a write(2): two looks in a row, so a write merely
// passing through does not count.
bool blocked_in_write(pid_t pid) {
  const auto in_write = [pid] {
    std::ifstream file(proc_path(std::to_string(pid) + "/syscall"));
    long number = -1;
    file >> number;  // "running" reads as no number
    return file && number == SYS_write;
  };
  for (const auto give_up = std::chrono::steady_clock::now() + kGiveUp;;) {
    if (in_write()) {
      std::this_thread::sleep_for(5ms);
      if (in_write()) return true;
    }
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
}

TEST(TtyLateSignal, AnEndAskedJustBeforeAStalledWriteWaitsAgainStillComes) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) write_until_the_terminal_is_full();
  const bool blocked = blocked_in_write(pid);
  // The signal that cuts into the stalled write, so the back end looks.
  if (blocked) ::kill(pid, SIGWINCH);
  const std::optional<ExitStatus> status = end_within(pid, kGiveUp);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << (blocked ? "still waiting in the write 5 s after SIGTERM came" : "the writes never filled the terminal");
  }
  ASSERT_TRUE(blocked) << "the child ended before its write waited: " << status->describe();
  EXPECT_TRUE(killed_by(status, SIGTERM));
}

}  // namespace
