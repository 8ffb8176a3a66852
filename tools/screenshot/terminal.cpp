/*
 * Runs a program on a pseudo-terminal and keeps its screen in libvterm, so that a caller can type
 * keys, wait for text and take a picture. Output moves only when pump() is called: it reads from
 * the master side, feeds libvterm and sends back the replies libvterm produces. The waiting
 * methods call it in a loop and look at the screen between calls, while row() and snapshot() just
 * read the state reached so far. After wait_exit() has collected the program, the destructor no
 * longer kills it.
 */
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "exit_status.h"
#include "launch.h"
#include "utf8.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Quiet time after which the program is taken to have drawn what it will.
constexpr auto kQuiet = 250ms;

// libvterm marks the second column of a wide character with this.
constexpr std::uint32_t kWideRightHalf = 0xFFFFFFFF;

// Reads errno, so it must be called straight after the failed call.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::string utf8(std::uint32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// The PC's sixteen colours, in the terminal's (ANSI) order: black, red,
// green, yellow (the PC's brown), blue, magenta, cyan, white, then the
// bright eight.
constexpr std::array<Rgb, 16> kPcColours = {{
    {0x00, 0x00, 0x00},
    {0xAA, 0x00, 0x00},
    {0x00, 0xAA, 0x00},
    {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA},
    {0xAA, 0x00, 0xAA},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0xFF, 0x55, 0x55},
    {0x55, 0xFF, 0x55},
    {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};
constexpr int kDefaultForeground = 7;  // light grey
constexpr int kDefaultBackground = 0;  // black

// A cell colour as the PC would show it; bold brightens the first eight.
Rgb pc_colour(const VTermScreen* screen, VTermColor c, bool foreground, bool bold) {
  // Stays -1 for a colour outside the sixteen, which libvterm then converts to RGB itself. Bold
  // adds 8 to a foreground below 8: red, 1, becomes 9, and the default grey, 7, becomes 15, white.
  int index = -1;
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&c))
    index = kDefaultForeground;
  else if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&c))
    index = kDefaultBackground;
  else if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
    index = c.indexed.idx;
  if (index >= 0) {
    if (foreground && bold && index < 8) index += 8;
    return kPcColours[static_cast<std::size_t>(index)];
  }
  vterm_screen_convert_color_to_rgb(screen, &c);
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

// `user` is the terminal's cursor_visible_. Returning 1 tells libvterm the property was handled.
int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// libvterm calls this while it is parsing input. The bytes are only collected here; pump() sends
// them once the parsing is over.
void on_output(const char* bytes, size_t length, void* user) { static_cast<std::string*>(user)->append(bytes, length); }

}  // namespace

Terminal::Terminal(const std::filesystem::path& binary, const std::filesystem::path& dir, int columns, int rows)
    : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows, columns);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  // libvterm keeps the addresses of replies_ and, below, of cursor_visible_, so this object must
  // stay where it is in memory.
  vterm_output_set_callback(vt_, &on_output, &replies_);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm stores the pointer rather than a copy of the table.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = &on_termprop;
    return cb;
  }();
  // Set before the reset, so that the cursor visibility the reset establishes is reported as well.
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);

  // Started as the tests start it (tests/support/process/launch.h).
  const PtyPair pty = open_pty(columns, rows);
  master_ = pty.master;
  Command c;
  c.binary = binary;
  c.env = program_environment("C.UTF-8", dir);
  c.dir = dir;
  c.in = c.out = c.err = c.terminal = pty.slave;
  pid_ = Launch(c).start();
  // While this process held the slave side open, reading the master would not report that the
  // program's side had closed.
  close(pty.slave);
}

Terminal::~Terminal() {
  // A process already waited for must not be signalled: its number may belong to another by now.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void Terminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take just part of the bytes; the rest goes round the loop again.
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("write to the terminal");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Handles at most one read. False means the program's side is closed; a timeout or an interrupted
// call returns true, so true does not promise that anything arrived.
bool Terminal::pump(std::chrono::milliseconds timeout) {
  pollfd p{master_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready < 0 && errno == EINTR) return true;
  if (ready < 0) fail("poll");
  if (ready == 0) return true;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;  // EIO: the program's side is closed
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  if (!replies_.empty()) {
    // Taken out of replies_ before sending, and replies_ cleared, so that the same answer is not
    // sent twice.
    const std::string replies = std::move(replies_);
    replies_.clear();
    send(replies);
  }
  return true;
}

void Terminal::wait_until(const std::function<bool(const Terminal&)>& done, std::string_view what,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  bool open = true;
  while (!done(*this)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms || !open) throw std::runtime_error("no " + std::string(what) + " on the screen:\n" + dump());
    // Short slices, so that the deadline is checked again at least about every 20 ms even when the
    // program is silent.
    open = pump(std::min(left, 20ms));
  }
  // Then whatever else the program draws, until it has been quiet.
  auto quiet_since = Clock::now();
  // Output restarts the 250 ms of quiet, but the overall deadline still ends the wait.
  while (open && Clock::now() - quiet_since < kQuiet && Clock::now() < deadline) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      open = pump(0ms);
      quiet_since = Clock::now();
    }
  }
  // Looked at again because the later output may have replaced what was waited for.
  if (!done(*this)) throw std::runtime_error(std::string(what) + " went away again:\n" + dump());
}

void Terminal::wait_for_row(int row, std::string_view text) {
  wait_until([&](const Terminal& t) { return t.row(row) == text; },
             "row " + std::to_string(row) + " \"" + std::string(text) + "\"");
}

// Returns the exit code, or -1 when the program did not exit normally, as when a signal ended it.
int Terminal::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Keep reading, so that the program is never blocked on a full terminal.
    if (master_ >= 0 && !pump(5ms)) {
      close(master_);
      // Marks the master as closed for the loop and for the destructor. The program may still be
      // running, so the wait goes on.
      master_ = -1;
    }
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      const ExitStatus end = ExitStatus::of(status);
      return end.exited ? end.code : -1;
    }
    if (Clock::now() >= deadline) throw std::runtime_error("the program did not end:\n" + dump());
    // pump() paces the loop while the master is open; afterwards this sleep does.
    if (master_ < 0) std::this_thread::sleep_for(5ms);
  }
}

// Rows count from 1 here, from 0 in libvterm. An undrawn cell becomes a space, and the right half
// of a wide character adds nothing, so the text can have fewer characters than the row has
// columns.
std::string Terminal::row(int row) const {
  std::string text;
  for (int x = 0; x < columns_; ++x) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, x}, &c);
    if (c.chars[0] == kWideRightHalf) continue;
    if (c.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // One cell can hold a base character followed by combining marks.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) text += utf8(c.chars[i]);
  }
  // "cat  " keeps 2 + 1 = 3 bytes. On a blank row the search gives npos, and npos + 1 wraps to 0,
  // so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Terminal::dump() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) {
    const std::string n = std::to_string(y);
    out += std::string(3 - n.size(), ' ') + n + " |" + row(y) + "\n";
  }
  return out;
}

Snapshot Terminal::snapshot() const {
  Snapshot s;
  s.columns = columns_;
  s.rows = rows_;
  s.cells.reserve(static_cast<std::size_t>(columns_ * rows_));
  // Cells are stored row by row, left to right, with both numbers from 0.
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < columns_; ++x) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
      Cell cell;
      if (c.chars[0] == kWideRightHalf) {
        cell.wide_right_half = true;
        cell.text.clear();
      } else if (c.chars[0] != 0) {
        cell.text.clear();
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) cell.text += utf8(c.chars[i]);
      }
      const bool bold = c.attrs.bold != 0;
      cell.fg = pc_colour(screen_, c.fg, true, bold);
      cell.bg = pc_colour(screen_, c.bg, false, false);
      // Swapped after bold has been applied, so bold default text in reverse is black on bright
      // white.
      if (c.attrs.reverse) std::swap(cell.fg, cell.bg);
      s.cells.push_back(std::move(cell));
    }
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  s.cursor_x = pos.col;
  s.cursor_y = pos.row;
  s.cursor_visible = cursor_visible_;
  return s;
}
