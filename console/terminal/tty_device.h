#pragma once
// The console's device on a real terminal: keys decoded from the terminal's
// bytes, the screen model mirrored onto it through the renderer, and the
// terminal's own events (resize, suspend, hang-up, signals to end) handled
// at the console's next step.

#include <chrono>
#include <string>

#include "device.h"
#include "key_decoder.h"
#include "posix_tty.h"
#include "renderer.h"

class TtyDevice final : public ConsoleDevice {
 public:
  // The descriptors are the terminal's; they are not owned. While a write
  // waits on a terminal that has stopped taking output, `console` is asked
  // whether a break is pending (device.h).
  TtyDevice(int in_fd, int out_fd, bool utf8, ConsoleQuestions console = {});

  // Saves the modes, enters raw mode and turns autowrap off. False when the
  // terminal refuses.
  bool start();

  void collect_keys(KeyQueue& keys, bool wait) override;
  bool attention_pending() override;
  void watch_during_file_step() override;
  void discard_input() override;
  void show(Screen& screen) override;
  void stage(Screen& screen) override;
  void show_break_echo(std::string_view echo) override;
  void restore() override;
  void write_after_restore(std::string_view text) override;

 private:
  // Raw mode, the input watch and autowrap off, each with its undo on the
  // list; false when the terminal refuses raw mode.
  bool enter_modes();
  // Carries out the list of undo steps, newest first: the bytes in a row in
  // one write (none when not `sends`: a terminal that has hung up takes
  // nothing), the watch closed and the modes put back.
  void give_back(bool sends);
  void handle_signals();
  void read_input(KeyQueue& keys, std::chrono::steady_clock::time_point now);
  void suspend();
  void resume();
  void measure();
  // The notice in the screen's place, once for each size too small.
  void stage_notice();
  void redraw();
  void send(std::string_view bytes);
  void drop_unsent_output();
  [[noreturn]] void end_by_signal(int sig);
  [[noreturn]] void hang_up();

  int in_fd_;
  int out_fd_;
  bool started_ = false;
  bool too_small_ = false;
  bool notice_shown_ = false;
  bool sending_ = false;  // inside send(): a stop or a resize waits
  bool stalled_ = false;  // a write waited so long that a signal cut into it
  bool dropped_ = false;  // output the terminal never took was dropped
  ConsoleQuestions console_;
  TtySize size_{80, 25};
  KeyDecoder decoder_;
  Renderer renderer_;
  KeyQueue ignored_keys_;  // keys typed while the terminal is too small
  std::string output_;
  Screen* shown_ = nullptr;
  std::chrono::steady_clock::time_point last_input_;
};
