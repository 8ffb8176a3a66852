// The Windows console device in a real console: a small program on it
// (console_demo.cpp) runs under wine on an 80x25 pseudo-terminal, whose
// screen libvterm reads back. Wine's console shows what the device writes
// with WriteConsoleOutputW on the terminal, and turns the keys typed into
// it into the key events the device reads. Each step waits for the very
// state it checks.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "launch.h"
#include "screen_pump.h"

namespace {

using namespace std::chrono_literals;

// Wine's start, its console's above all, is far slower than the program's
// own steps; this only bounds a wait for a state that is sure to come.
constexpr auto kWineTimeout = 60s;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string wine = variable("LEXVOCAB_WINE");
    const std::string demo = variable("LEXVOCAB_CONSOLE_DEMO");
    ASSERT_FALSE(wine.empty() || demo.empty()) << "LEXVOCAB_WINE and LEXVOCAB_CONSOLE_DEMO name wine and the program";
    const PtyPair pty = open_pty(80, 25);
    Command command;
    command.binary = wine;
    command.name = "wine64";
    command.args = {demo};
    command.env = program_environment("C.UTF-8");
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "TMPDIR"})
      set_variable(command.env, name, variable(name));
    command.in = command.out = command.err = command.terminal = pty.slave;
    pid_ = Launch(command).start();
    close(pty.slave);
    pump_.emplace(pty.master, 80, 25);
  }

  void TearDown() override {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool wait_for_row(int row, const std::string& text) {
    return pump_->wait_until([&](const VtermScreen& screen) { return screen.row(row) == text; }, kWineTimeout);
  }
  std::string dump() {
    return pump_->look([](const VtermScreen& screen) { return screen.dump(); });
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  std::optional<ScreenPump> pump_;
};

// The menu-like screen as the device drew it: box glyphs, umlauts, the
// last column of a row with nothing wrapped, the bottom row and the cursor;
// the PC's keys from what a terminal sends for them; Ctrl-C as the break;
// q gives the console back and ends the program with 0.
TEST_F(WineConsole, ShowsTheScreenAndReadsThePcKeys) {
  // The cells and the cursor are two calls: the screen is whole once both are there.
  ASSERT_TRUE(pump_->wait_until(
      [](const VtermScreen& screen) {
        return screen.row(24) == "bottom row" && screen.cursor() == TermPos{33, 7};
      },
      kWineTimeout))
      << dump();
  pump_->look([](const VtermScreen& screen) {
    EXPECT_EQ(
        screen.row(2), std::string(19, ' ') + "╔" + [] {
          std::string bars;
          for (int i = 0; i < 30; ++i) bars += "═";
          return bars;
        }() + "╗");
    EXPECT_EQ(screen.row(3), std::string(19, ' ') + "║ 1. Make a new word file      ║");
    EXPECT_EQ(screen.row(4), std::string(19, ' ') + "║ 2. Wörter hinzufügen         ║");
    EXPECT_EQ(screen.row(7), std::string(19, ' ') + "Choose 1 to 4");
    EXPECT_EQ(screen.row(23), std::string(79, ' ') + "|");
    EXPECT_EQ(screen.row(19), "Keys:");
  });

  struct Typed {
    const char* bytes;
    const char* shown;
  };
  std::string expected = "Keys: ";
  for (const Typed& typed : {Typed{"a", "C97"}, Typed{"\x1b[A", "E72"}, Typed{"\x1bOP", "E59"}, Typed{"\x1b[6~", "E81"},
                             Typed{"\x1b[1;5D", "E115"}, Typed{"\xc3\xa4", "C132"}, Typed{"\x03", "B"}}) {
    pump_->send(typed.bytes);
    expected += std::string(typed.shown) + " ";
    ASSERT_TRUE(wait_for_row(19, expected.substr(0, expected.size() - 1))) << typed.shown << "\n" << dump();
  }

  pump_->send("q");
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  ended_ = true;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
