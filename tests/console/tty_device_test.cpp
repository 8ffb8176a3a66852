// The terminal back end on a real pseudo-terminal: what it sends is fed to
// an emulated terminal, so what the user's shell finds after the end can be
// looked at directly.

#include "tty_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compat.h"
#include "console.h"
#include "openpty.h"
#include "posix_tty.h"
#include "runtime.h"
#include "screen.h"
#include "signals.h"
#include "vterm_screen.h"

namespace {

class PtyPair {
 public:
  PtyPair() {
    winsize size{};
    size.ws_col = kScreenWidth;
    size.ws_row = kScreenHeight;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int slave() const { return slave_; }
  int master() const { return master_; }

  // The bytes written to the terminal so far.
  std::string take() const {
    std::string all;
    char bytes[4096];
    ssize_t n;
    while ((n = read(master_, bytes, sizeof bytes)) > 0) all.append(bytes, static_cast<std::size_t>(n));
    return all;
  }

  // Everything written to the terminal so far, into `term`. The back end's
  // writes are done when it returns, so it is all waiting on the master.
  void pump(VtermScreen& term) const {
    char bytes[4096];
    ssize_t n;
    while ((n = read(master_, bytes, sizeof bytes)) > 0)
      term.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

void write_text(Screen& screen, std::string_view text) {
  for (const char c : text) screen.put(static_cast<std::uint8_t>(c));
}

// A display that scrolled inside a window of rows 1 to 24 may leave the
// terminal with a scroll region: the end must put the whole screen back, so
// that the shell's next line feed on row 25 scrolls all 25 rows.
TEST(TtyDevice, RestoreAfterAScrolledWindowLetsTheWholeTerminalScroll) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  VtermScreen term(kScreenWidth, kScreenHeight);
  TtyDevice device(pty.slave(), pty.slave(), true);
  ASSERT_TRUE(device.start());

  Screen screen;
  screen.gotoxy(10, 25);
  write_text(screen, "Press <RETURN> to continue");
  screen.window(1, 1, 80, 24);
  device.show(screen);
  // 25 lines in 24 rows: the last ones scroll the window, one show each.
  for (int i = 1; i <= 25; ++i) {
    write_text(screen, "line " + std::to_string(i) + "\r\n");
    device.show(screen);
    pty.pump(term);
  }
  const std::vector<std::string> shown = term.all_rows();
  ASSERT_EQ(shown[0], "line 3") << term.dump();
  ASSERT_EQ(shown[24], "         Press <RETURN> to continue") << term.dump();

  device.restore();
  pty.pump(term);
  EXPECT_EQ(term.all_rows(), shown) << "the restore leaves the picture as it was";
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  term.feed("\x1b[25;1H\n");
  std::vector<std::string> scrolled(shown.begin() + 1, shown.end());
  scrolled.emplace_back();
  EXPECT_EQ(term.all_rows(), scrolled) << term.dump();
}

// Every way of giving the terminal back carries out the one list of what
// the program changed: the restore at the end and a crash's emergency
// restore send the same bytes (the region's reset only while a region is
// set) and put the same modes back, and once one has run, the other finds
// nothing left to undo.
struct GivingBack {
  const char* name;
  void (*give_back)(TtyDevice& device);
  void (*other)(TtyDevice& device);
};

const GivingBack kGivingBack[] = {
    {"Restore", [](TtyDevice& d) { d.restore(); }, [](TtyDevice&) { tty_emergency_restore(); }},
    {"Emergency", [](TtyDevice&) { tty_emergency_restore(); }, [](TtyDevice& d) { d.restore(); }},
};

TEST(TtyDevice, EveryWayOfGivingTheTerminalBackUndoesTheSameChanges) {
  for (const GivingBack& way : kGivingBack) {
    for (const bool scrolled : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (scrolled ? ", after a scrolled window" : ", without a region"));
      PtyPair pty;
      ASSERT_TRUE(pty.ok());
      termios before{};
      ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
      TtyDevice device(pty.slave(), pty.slave(), true);
      ASSERT_TRUE(device.start());
      Screen screen;
      write_text(screen, "Enter filename:");
      if (scrolled) {
        screen.window(1, 1, 80, 24);
        for (int i = 1; i <= 25; ++i) {
          write_text(screen, "\r\nline " + std::to_string(i));
          device.show(screen);
        }
      }
      device.show(screen);
      pty.take();
      way.give_back(device);
      EXPECT_EQ(pty.take(), scrolled ? "\x1b"
                                       "7\x1b[r\x1b"
                                       "8\x1b[?7h"
                                     : "\x1b[?7h");
      termios after{};
      ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
      EXPECT_EQ(after.c_oflag, before.c_oflag);
      way.other(device);
      EXPECT_EQ(pty.take(), "") << "undone twice";
    }
  }
}

// A continue after a stop the program did not make itself (SIGSTOP from
// outside) makes the changes again, in case the shell undid them: each
// keeps its one undo, so the end undoes each once.
TEST(TtyDevice, AContinueWithoutItsOwnStopKeepsOneUndoOfEachChange) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  install_signal_handlers();
  TtyDevice device(pty.slave(), pty.slave(), true);
  ASSERT_TRUE(device.start());
  Screen screen;
  write_text(screen, "Enter filename:");
  device.show(screen);
  for (int i = 0; i < 3; ++i) {
    raise(SIGCONT);
    KeyQueue keys;
    device.collect_keys(keys, false);
  }
  pty.take();
  device.restore();
  EXPECT_EQ(pty.take(), "\x1b[?7h");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  restore_signal_handlers();
  take_attention();
  drain_signal_wakeups();
}

// The screen goes out in one write after several write statements: a bell
// still sounds after the text written before it and before the text after
// it, as when each statement went out on its own.
TEST(TtyDevice, BellsSoundInTheirPlaceAmongTheTextHeldForOneWrite) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  TtyDevice device(pty.slave(), pty.slave(), false);
  ASSERT_TRUE(device.start());
  ASSIGNCRT(device);
  OUTPUT.write("a\a");
  OUTPUT.write("b\a", "\ac");
  OUTPUT.write("\a");
  ASSERT_EQ(pty.take(), "") << "a write statement alone sends nothing";
  close_console();
  std::string letters_and_bells;
  for (const char c : pty.take())
    if (c == 'a' || c == 'b' || c == 'c' || c == '\a') letters_and_bells += c;
  EXPECT_EQ(letters_and_bells, "a\ab\a\ac\a");
}

// What the question to the console throws: the program's own never does,
// but the device must come out of a throw as of any return.
struct EndedWhileStalled {};
std::atomic<bool> attended{false};
bool end_while_stalled() {
  attended = true;
  throw EndedWhileStalled{};
}

// Output nobody reads: a pipe, filled up, so the next write waits.
class FullOutput {
 public:
  FullOutput() {
    if (pipe(ends_) != 0) return;
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends_[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends_[1], F_SETFL, 0);
  }
  ~FullOutput() {
    for (const int fd : ends_)
      if (fd >= 0) close(fd);
  }
  FullOutput(const FullOutput&) = delete;
  FullOutput& operator=(const FullOutput&) = delete;

  bool ok() const { return ends_[1] >= 0; }
  int fd() const { return ends_[1]; }
  void drain() const {
    char bytes[4096];
    while (read(ends_[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

// A write that waits on a terminal that has stopped reading is left by an
// exception from the question it asks. The device must not think it is
// still sending: a new size, and the keys behind it, would wait for good.
TEST(TtyDevice, AnEndThrownThroughAStalledWriteLeavesTheDeviceAsBefore) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  FullOutput output;
  ASSERT_TRUE(output.ok());
  install_signal_handlers();
  TtyDevice device(pty.slave(), output.fd(), false, {end_while_stalled});
  ASSERT_TRUE(device.start());
  Screen screen;
  write_text(screen, "more than the terminal takes now");
  attended = false;
  // The input signal stands for a key arriving: it cuts into the waiting
  // write, which then asks. Sent until it has, since one sent before the
  // write began to wait interrupts nothing; if it never does, the output is
  // taken after all, so the test fails instead of hanging.
  const pthread_t writer = pthread_self();
  std::atomic<bool> shown{false};
  std::thread poke([writer, &shown, &output] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!attended && !shown && std::chrono::steady_clock::now() < give_up) {
      pthread_kill(writer, kInputSignal);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!attended) output.drain();
  });
  EXPECT_THROW(device.show(screen), EndedWhileStalled);
  shown = true;
  poke.join();

  output.drain();
  raise(SIGWINCH);
  ASSERT_EQ(write(pty.master(), "k", 1), 1);
  KeyQueue keys;
  device.collect_keys(keys, true);
  EXPECT_EQ(keys.pop(), Key::character('k')) << "the new size and the key were left waiting";
  device.restore();
  restore_signal_handlers();
}

// A Ctrl-Break typed while the screen's write waits on a terminal that has
// stopped reading ends the program there, before the word-file step the
// screen was shown for: the device gives the rest of its write up, and the
// console acts on the break once it has returned, drawing the screen anew.
TEST(TtyDevice, ABreakWhileTheWriteWaitsEndsTheProgramBeforeTheFileStep) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  install_signal_handlers();
  TtyDevice device(pty.slave(), pty.slave(), false, console_questions());
  ASSERT_TRUE(device.start());
  ASSIGNCRT(device);
  OUTPUT.write("Enter filename: ab");
  ASSERT_EQ(write(pty.master(), "\x03", 1), 1);
  // The terminal stops taking output (as after Ctrl-S), so the screen's
  // write waits. The key's signal may come before the wait begins, cutting
  // into nothing: it is sent again until the key has been read, and then
  // the terminal takes output again, for the screen the break draws.
  ASSERT_EQ(tcflow(pty.slave(), TCOOFF), 0);
  const pthread_t writer = pthread_self();
  std::atomic<bool> returned{false};
  std::thread poke([writer, &returned, &pty] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int unread = 1;
    while (!returned && unread > 0 && std::chrono::steady_clock::now() < give_up) {
      pthread_kill(writer, kInputSignal);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ioctl(pty.slave(), FIONREAD, &unread) != 0) break;
    }
    tcflow(pty.slave(), TCOON);
  });
  int status = -1;
  try {
    console_file_step::show_screen();
  } catch (const ProgramEnd& end) {
    status = end.exit_status;
  }
  returned = true;
  poke.join();
  EXPECT_EQ(status, 255) << "the step was not ended by the break";
  VtermScreen term(kScreenWidth, kScreenHeight);
  pty.pump(term);
  EXPECT_EQ(term.row(0), "Enter filename: ab^C") << term.dump();
  close_console();
  restore_signal_handlers();
  take_attention();
  drain_signal_wakeups();
}
}  // namespace
