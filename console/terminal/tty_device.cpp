// The terminal back end. While output is being sent (sending_), only a
// signal that ends the program is acted on: a stop or a new size waits
// until the output has gone. While a write is stalled (stalled_: the
// terminal stopped reading and a signal cut into the wait), send() asks the
// console one question, whether a break is pending; answering may collect
// keys, but nothing is shown from within send(). A yes gives the unsent
// output up and returns, and the console acts on the break. Only an end by
// a signal or a hang-up, which never return, run the restore from within
// send(). Both flags are held by scope guards, so every way out of send()
// puts them back.
//
// Every change made to the terminal puts its undo step on one list
// (undo_list.h): raw mode and the input watch in posix_tty.cpp, autowrap
// off and the renderer's scroll region here. The restore (at the end and
// before a stop), the end by a signal, the hang-up and the crash's restore
// all carry out that list, and only it: the program puts back only what it
// changed, and never touches the colours or the cursor's visibility.

#include "tty_device.h"

#include <signal.h>

#include <cstdint>
#include <string>

#include "signal_end.h"
#include "signals.h"

namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";    // DECAWM reset
constexpr std::string_view kAutowrapOn = "\x1b[?7h";     // DECAWM set
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";  // home, then erase the display

constexpr TtyUndo kAutowrapBack{TtyUndo::Kind::Bytes, kAutowrapOn};
constexpr TtyUndo kRegionBack{TtyUndo::Kind::Bytes, Renderer::kRegionReset};

// What to do, in one line that fits 80 columns: the one row that many
// terminals lack, or else the two sizes.
std::string size_notice(TtySize size) {
  if (size.columns >= kScreenWidth && size.rows == kScreenHeight - 1)
    return "lexvocab needs 80x25: make the window one row taller.";
  return "lexvocab needs 80x25; this terminal is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
         ".";
}

// Bytes read in one go; the key queue must have room for what they decode to.
constexpr std::size_t kReadChunk = 64;

// Gives a flag a value for as long as it lives, and puts the old value back
// however the scope is left.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag = value; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

TtyDevice::TtyDevice(int in_fd, int out_fd, bool utf8, ConsoleQuestions console)
    : in_fd_(in_fd), out_fd_(out_fd), console_(console), decoder_(utf8), renderer_(utf8) {}

bool TtyDevice::start() {
  if (!tty_save_modes(in_fd_, out_fd_) || !enter_modes()) return false;
  last_input_ = std::chrono::steady_clock::now();
  measure();
  return true;
}

bool TtyDevice::enter_modes() {
  if (!tty_set_raw()) return false;
  started_ = true;
  tty_watch_input(in_fd_);
  // Sent with the next screen, in the same write.
  tty_changes().push(kAutowrapBack);
  output_ += kAutowrapOff;
  return true;
}

void TtyDevice::collect_keys(KeyQueue& keys, bool wait) {
  take_attention();  // whatever arrives from now on is for the next step
  for (;;) {
    handle_signals();
    if (take_interrupt()) keys.push(Key::ctrl_break());
    // Collected in the middle of a write, before a new size has been
    // measured: whether keys count (the notice takes only Ctrl-C) is not
    // known yet, so they wait with the terminal.
    if (sending_ && resize_pending()) return;
    // Input beyond the queue's room stays with the terminal until it is wanted.
    if (keys.room() < 2 * kReadChunk) return;
    const bool must_wait = wait && keys.empty();
    // No timer at all unless a sequence is half read: an idle wait costs nothing.
    const auto limit = must_wait ? decoder_.time_left() : std::chrono::milliseconds(0);
    if (must_wait) begin_wait_on_wakeups();
    const TtyWait event = tty_wait(in_fd_, signal_wakeup_fd(), limit);
    if (must_wait) end_wait_on_wakeups();
    const auto now = std::chrono::steady_clock::now();
    switch (event) {
      case TtyWait::Wakeup:
        drain_signal_wakeups();
        break;
      case TtyWait::Timeout:
        decoder_.elapse(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_input_),
                        too_small_ ? ignored_keys_ : keys);
        last_input_ = now;
        if (!must_wait) return;
        break;
      case TtyWait::Input:
        read_input(keys, now);
        break;
      case TtyWait::HangUp:
        hang_up();  // [[noreturn]]: the last case, so nothing could follow it
    }
    // While the notice shows, only Ctrl-C counts.
    if (too_small_ && ignored_keys_.holds_break()) keys.push(Key::ctrl_break());
    ignored_keys_.clear();
  }
}

void TtyDevice::read_input(KeyQueue& keys, std::chrono::steady_clock::time_point now) {
  std::uint8_t bytes[kReadChunk];
  const ssize_t n = tty_read(in_fd_, bytes, sizeof bytes);
  if (n < 0) return;
  if (n == 0) hang_up();
  for (ssize_t i = 0; i < n; ++i) {
#ifdef LEXVOCAB_TEST_HOOKS
    if (bytes[i] == 0x1d) raise(SIGSEGV);  // Ctrl-]: a crash on demand, in test builds only
#endif
    decoder_.feed(bytes[i], too_small_ ? ignored_keys_ : keys);
  }
  last_input_ = now;
}

bool TtyDevice::attention_pending() { return ::attention_pending(); }

void TtyDevice::watch_during_file_step() { watch_terminal_soon(); }

void TtyDevice::discard_input() {
  tty_discard_input(in_fd_);
  decoder_.reset();
}

void TtyDevice::show(Screen& screen) {
  stage(screen);
  // A scroll region's undo is on the list before the bytes that set it go
  // out, and comes off only once those that reset it have gone.
  UndoList& changes = tty_changes();
  if (started_ && renderer_.holds_region()) changes.push(kRegionBack);
  send(output_);
  output_.clear();
  if (!renderer_.holds_region() && !changes.empty() && changes.newest() == kRegionBack) changes.pop();
}

void TtyDevice::stage(Screen& screen) {
  shown_ = &screen;
  output_.append(static_cast<std::size_t>(screen.take_bells()), '\a');
  if (too_small_) {
    stage_notice();
  } else {
    renderer_.render(screen, output_);
  }
}

void TtyDevice::stage_notice() {
  if (notice_shown_) return;
  // Autowrap on for the notice: a terminal narrower than it would
  // otherwise lose its end, the very size it reports.
  output_ += kAutowrapOn;
  output_ += kClearAll;
  output_ += size_notice(size_);
  notice_shown_ = true;
}

void TtyDevice::show_break_echo(std::string_view echo) {
  if (!too_small_) return;  // the screen shows it
  stage_notice();
  output_ += echo;
}

void TtyDevice::restore() {
  started_ = false;
  // Safe to call twice; an end that cuts into a restore's own write carries
  // out what that restore had not.
  if (tty_changes().empty()) return;
  if (stalled_) drop_unsent_output();
  give_back(true);
  renderer_.release();
  // Nothing typed at the program is left for the shell to read.
  tty_discard_input(in_fd_);
}

void TtyDevice::give_back(bool sends) {
  UndoList& changes = tty_changes();
  output_.clear();  // what was staged for a screen is not for the shell
  const auto send_bytes = [this] {
    send(output_);
    output_.clear();
  };
  while (!changes.empty()) {
    const bool bytes = changes.newest().kind == TtyUndo::Kind::Bytes;
    if (!bytes && !output_.empty()) send_bytes();
    const TtyUndo step = changes.pop();
    if (bytes) {
      if (sends) output_ += step.bytes;
    } else {
      // A terminal that stopped reading may never drain.
      tty_undo(step, sends && !dropped_);
    }
  }
  if (!output_.empty()) send_bytes();
}

void TtyDevice::write_after_restore(std::string_view text) { tty_write_all(out_fd_, text); }

void TtyDevice::handle_signals() {
  if (const int sig = take_termination()) end_by_signal(sig);
  if (sending_) return;  // a stop or a new size waits until the output has gone
  if (take_suspend()) suspend();
  if (take_continue()) resume();
  if (take_resize()) {
    measure();
    redraw();
  }
}

void TtyDevice::suspend() {
  restore();
  stop_by_signal();
  resume();
}

void TtyDevice::resume() {
  // The shell may have changed the modes while the program was stopped.
  if (!enter_modes()) return;
  measure();
  redraw();
}

void TtyDevice::measure() {
  const bool notice_was_shown = notice_shown_;
  size_ = tty_size(out_fd_);
  too_small_ = size_.columns < kScreenWidth || size_.rows < kScreenHeight;
  // The notice left autowrap on; the renderer counts on it being off.
  if (notice_was_shown && !too_small_) send(kAutowrapOff);
  notice_shown_ = false;
  // A terminal may reflow or clear what it showed when its size changes.
  renderer_.invalidate();
}

void TtyDevice::redraw() {
  if (shown_ != nullptr) show(*shown_);
}

void TtyDevice::send(std::string_view bytes) {
  {
    const FlagScope sending(sending_, true);
    const FlagScope stalled(stalled_, stalled_);
    for (;;) {
      const TtyWrite result = tty_write(out_fd_, bytes);
      if (result == TtyWrite::Done) break;
      if (result == TtyWrite::Gone) hang_up();
      // The terminal has stopped taking output. A signal may end the
      // program now. While the program runs, a Ctrl-Break gives the rest of
      // the output up, to be drawn anew once the console has acted on it;
      // otherwise the write goes on. Attention is taken before the look, so
      // a signal that comes after it is reminded of (signals.h) and cuts
      // into the next write's wait.
      stalled_ = true;
      take_attention();
      if (const int sig = take_termination()) end_by_signal(sig);
      if (started_ && console_.break_pending()) {
        drop_unsent_output();
        break;
      }
    }
  }
  if (const int sig = take_termination()) end_by_signal(sig);
}

void TtyDevice::drop_unsent_output() {
  tty_discard_output(out_fd_);
  output_.clear();
  renderer_.invalidate();
  stalled_ = false;
  dropped_ = true;
}

void TtyDevice::end_by_signal(int sig) {
  if (sig == SIGHUP) hang_up();
  restore();
  prepare_signal_end();
  die_by_signal(sig);
}

// The terminal has gone: no more bytes to it, and the end the shell expects
// of a hang-up, even when SIGHUP was ignored.
void TtyDevice::hang_up() {
  started_ = false;
  give_back(false);
  prepare_signal_end();
  die_by_signal(SIGHUP);
}
