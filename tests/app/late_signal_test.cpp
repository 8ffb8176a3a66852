// A signal or a key that comes after a word-file step has looked at what
// arrived, but before its system call has begun to wait, cuts into nothing:
// the call waits on (here on a FIFO nobody opens or writes). The end it
// asks for must still come, as it would have during the wait. The stand-in
// calls make it come at exactly that point: before the step's first call,
// and before the call made again after an interruption (EINTR) was looked
// at. Each case runs in a child on a pty of its own, as the program does,
// with the word file attending through the console as the program's does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "compat.h"
#include "console.h"
#include "expected_end.h"
#include "openpty.h"
#include "runtime.h"
#include "signals.h"
#include "terminal.h"
#include "text_file.h"
#include "tty_device.h"
#include "word_files.h"

namespace {

using namespace std::chrono_literals;

// Far beyond any end the program gives: a child still there then never ends.
constexpr auto kGiveUp = 5s;

enum class Blocks { InOpen, InRead };
enum class Window { BeforeTheFirstCall, BeforeTheCallAgain };

// The child's exit codes that are not the program's.
constexpr int kSetUpFailed = 3;
constexpr int kStepReturned = 4;
constexpr int kKeyRaisedNothing = 5;

// What the stand-in calls need in the child.
struct Plan {
  Blocks blocks = Blocks::InOpen;
  Window window = Window::BeforeTheFirstCall;
  void (*arrive)() = nullptr;
  std::string fifo;
  int master = -1;      // the pty's other end, where keys are typed
  int reached_fd = -1;  // told once the blocking call is made
  bool interrupted = false;
};
Plan plan;

// True when the stand-in is to act as an interruption instead of the call.
bool interrupt_first() {
  if (plan.window != Window::BeforeTheCallAgain || plan.interrupted) return false;
  plan.interrupted = true;
  errno = EINTR;
  return true;
}

// What comes between the step's last look and its call.
void arrive_just_before_the_call() {
  plan.arrive();
  const char byte = 'c';
  if (::write(plan.reached_fd, &byte, 1) != 1) _exit(kSetUpFailed);
}

// The FIFO is opened by its name in the folder that holds it.
int late_open(int dir, const char* path, int flags, mode_t mode) {
  if (plan.blocks == Blocks::InOpen && plan.fifo.ends_with(std::string("/") + path)) {
    if (interrupt_first()) return -1;
    arrive_just_before_the_call();
  }
  return ::openat(dir, path, flags, mode);
}

ssize_t late_read(int fd, void* buffer, size_t count) {
  if (plan.blocks == Blocks::InRead) {
    if (interrupt_first()) return -1;
    arrive_just_before_the_call();
  }
  return ::read(fd, buffer, count);
}

const FileCalls& late_calls() {
  static const FileCalls calls = [] {
    FileCalls c = posix_file_calls();
    c.openat = late_open;
    c.read = late_read;
    return c;
  }();
  return calls;
}

// A Ctrl-C typed at the terminal: its input signal is held back until the
// terminal has raised it, so that its handler runs here and nowhere else.
void type_ctrl_c() {
  sigset_t input;
  sigset_t before;
  sigemptyset(&input);
  sigaddset(&input, kInputSignal);
  sigprocmask(SIG_BLOCK, &input, &before);
  if (::write(plan.master, "\x03", 1) != 1) _exit(kSetUpFailed);
  for (const auto give_up = std::chrono::steady_clock::now() + kGiveUp;;) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, kInputSignal)) break;
    if (std::chrono::steady_clock::now() >= give_up) _exit(kKeyRaisedNothing);
    std::this_thread::sleep_for(1ms);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

struct Way {
  const char* name;
  void (*arrive)();
  bool as_break;  // Ctrl-Break: exit status 255; else killed by `signal`
  int signal;
};

const Way kWays[] = {
    {"Sigterm", [] { raise(SIGTERM); }, false, SIGTERM},
    {"Sigint", [] { raise(SIGINT); }, true, 0},
    {"CtrlC", type_ctrl_c, true, 0},
};

struct Case {
  Blocks blocks;
  Window window;
  const Way* way;
  std::string name() const {
    return std::string(blocks == Blocks::InOpen ? "Open" : "Read") +
           (window == Window::BeforeTheFirstCall ? "BeforeTheFirstCall" : "BeforeTheCallAgain") + "_" + way->name;
  }
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name(); }
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const Blocks blocks : {Blocks::InOpen, Blocks::InRead})
    for (const Window window : {Window::BeforeTheFirstCall, Window::BeforeTheCallAgain})
      for (const Way& way : kWays) cases.push_back({blocks, window, &way});
  return cases;
}

// The child: the console on a pty of its own, and one word-file step.
[[noreturn]] void run_step(const Case& c, const std::string& fifo, int reached_fd) {
  int slave = -1;
  winsize size{};
  size.ws_col = kScreenWidth;
  size.ws_row = kScreenHeight;
  if (openpty(&plan.master, &slave, nullptr, nullptr, &size) != 0) _exit(kSetUpFailed);
  plan.blocks = c.blocks;
  plan.window = c.window;
  plan.arrive = c.way->arrive;
  plan.fifo = fifo;
  plan.reached_fd = reached_fd;
  install_signal_handlers();
  TtyDevice device(slave, slave, true);
  if (!device.start()) _exit(kSetUpFailed);
  ASSIGNCRT(device);
  // Reading: the other end is held, and nothing is ever written to it.
  if (c.blocks == Blocks::InRead && ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) < 0) _exit(kSetUpFailed);
  try {
    TextFile file(late_calls(), terminal_file_steps());
    file.bind(fifo);
    file.open_read();
    char line[80];
    if (c.blocks == Blocks::InRead) file.read_line(line);
    _exit(kStepReturned);
  } catch (const ProgramEnd& end) {
    _exit(end.exit_status);
  }
}

bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

class LateSignal : public testing::TestWithParam<Case> {};

TEST_P(LateSignal, EndsTheWaitingStepAsItWouldHaveDuringTheWait) {
  const Case& c = GetParam();
  const TempDir dir;
  const std::string fifo = dir / "a.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int reached[2];
  ASSERT_EQ(::pipe(reached), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(reached[0]);
    run_step(c, fifo, reached[1]);
  }
  ::close(reached[1]);
  const bool made_the_call = readable_within(reached[0], kGiveUp);
  ::close(reached[0]);
  const std::optional<ExitStatus> status = end_within(pid, kGiveUp);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "still waiting in the call " << kGiveUp.count() << " s after the " << c.way->name
           << (made_the_call ? " came" : " (which never came)");
  }
  ASSERT_TRUE(made_the_call) << "the step ended before it made its call";
  ASSERT_FALSE(status->exited_with(kSetUpFailed)) << "the child could not set up";
  ASSERT_FALSE(status->exited_with(kKeyRaisedNothing)) << "the typed Ctrl-C raised no signal";
  ASSERT_FALSE(status->exited_with(kStepReturned)) << "the step went on as if nothing came";
  if (c.way->as_break) {
    EXPECT_TRUE(exited_with(status, 255));
  } else {
    EXPECT_TRUE(killed_by(status, c.way->signal));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LateSignal, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name(); });

}  // namespace
