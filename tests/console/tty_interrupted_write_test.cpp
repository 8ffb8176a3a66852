// A screen write to a terminal that has stopped reading waits until it
// reads again. A key typed meanwhile, or a signal that does not end the
// program, cuts into that wait; the rest of the write must still go out, so
// that the terminal, once it reads again, shows exactly the program's screen.
// (In the program a resize then redraws everything anyway; here nothing
// does, so a lost rest stays lost.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linux_proc.h"
#include "screen.h"
#include "signals.h"
#include "tty_device.h"
#include "vterm_screen.h"

namespace {

using namespace std::chrono_literals;

// The question the back end asks at every cut into a stalled write: counts
// them, and no break is pending.
std::atomic<int> interruptions{0};
bool count_interruption() {
  ++interruptions;
  return false;
}

// Thread `tid` of this process is blocked in write(2) on `fd`.
bool blocked_in_write(pid_t tid, int fd) {
  std::ifstream file(proc_path("self/task/" + std::to_string(tid) + "/syscall"));
  long number = -1;
  std::string first;
  file >> number >> first;  // "running" reads as no number
  return file && number == SYS_write && std::stoll(first, nullptr, 16) == fd;
}

template <class Done>
bool wait_for(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Everything waiting on the master, into `term`.
void pump(int master, VtermScreen& term) {
  char bytes[4096];
  ssize_t n;
  while ((n = read(master, bytes, sizeof bytes)) > 0) term.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
}

// Show `i`: every row changes, and rows of different lengths leave tails
// to erase.
void draw(Screen& screen, int i) {
  for (int row = 1; row <= kScreenHeight; ++row) {
    screen.gotoxy(1, row);
    const int length = 40 + (i * 3 + row) % 39;
    for (int x = 0; x < kScreenWidth - 1; ++x)
      screen.put(x < length ? static_cast<std::uint8_t>('a' + (i + row) % 26) : ' ');
    screen.gotoxy(1 + length, row);
  }
}

std::vector<std::string> rows_of(const Screen& screen) {
  std::vector<std::string> rows;
  for (int y = 0; y < kScreenHeight; ++y) {
    std::string row;
    for (int x = 0; x < kScreenWidth; ++x) row += static_cast<char>(screen.cell(x, y).ch);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

struct Interrupter {
  const char* name;
  void (*interrupt)(int master);
  friend void PrintTo(const Interrupter* i, std::ostream* os) { *os << i->name; }
};

const Interrupter kInterrupters[] = {
    // Input raises SIGURG (the back end's watch), as a key typed at the program.
    {"AKey", [](int master) { ASSERT_EQ(write(master, "x", 1), 1); }},
    {"AResize", [](int) { kill(getpid(), SIGWINCH); }},
};

class TtyInterruptedWrite : public testing::TestWithParam<const Interrupter*> {};

TEST_P(TtyInterruptedWrite, TheRestOfTheWriteStillGoesOut) {
  const Interrupter& interrupter = *GetParam();
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = kScreenWidth;
  size.ws_row = kScreenHeight;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  install_signal_handlers();
  TtyDevice device(slave, slave, true, {count_interruption});
  ASSERT_TRUE(device.start());
  interruptions = 0;

  // The terminal: it reads nothing until the program's write waits on it,
  // cuts into that wait, and reads again once the cut has been seen.
  const pid_t writer = gettid();
  std::atomic<bool> all_shown{false};
  std::string trouble;
  VtermScreen term(kScreenWidth, kScreenHeight);
  std::thread terminal([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // every signal is the writer's
    // Two looks in a row, so a call merely passing through does not count.
    const bool waits = wait_for([&] {
      if (!blocked_in_write(writer, slave)) return false;
      std::this_thread::sleep_for(5ms);
      return blocked_in_write(writer, slave);
    });
    if (!waits) {
      trouble = "the program's writes never filled the terminal";
    } else {
      interrupter.interrupt(master);
      if (!wait_for([] { return interruptions > 0; })) trouble = "nothing cut into the write";
    }
    while (!all_shown) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) pump(master, term);
    }
  });

  // Shows until one has been cut into: that one is the last.
  Screen screen;
  int shown = 0;
  for (; interruptions == 0 && shown < 5000; ++shown) {
    draw(screen, shown);
    device.show(screen);
  }
  all_shown = true;
  terminal.join();
  pump(master, term);
  EXPECT_EQ(trouble, "");
  // The terminal's reading again may cut in once more (its write wake-up
  // is input's signal too).
  EXPECT_GE(interruptions, 1) << "after " << shown << " screens";
  EXPECT_EQ(term.all_rows(), rows_of(screen)) << "screen " << shown - 1 << " as the terminal shows it:\n"
                                              << term.dump();
  EXPECT_EQ(std::pair(term.cursor().x, term.cursor().y), std::pair(screen.cursor().x, screen.cursor().y))
      << "the cursor, column and row from 0";

  device.restore();
  restore_signal_handlers();
  // Nothing of this test's signals is left for another.
  take_resize();
  take_attention();
  drain_signal_wakeups();
  close(master);
  close(slave);
}

INSTANTIATE_TEST_SUITE_P(Ways, TtyInterruptedWrite,
                         testing::ValuesIn(std::vector<const Interrupter*>{&kInterrupters[0], &kInterrupters[1]}),
                         [](const testing::TestParamInfo<const Interrupter*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
