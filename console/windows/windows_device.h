#pragma once
// The console's device on the Windows console: the screen model drawn with
// WriteConsoleOutputW into the console window's top-left 80x25 cells, keys
// read with ReadConsoleInputW and turned into the PC's keys, Ctrl-C and
// Ctrl-Break taken by a control handler as the break key, and a window
// smaller than the screen shown a notice until it is large enough.

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "console_cells.h"
#include "console_undo.h"
#include "device.h"
#include "win32_calls.h"

class WindowsConsoleDevice final : public ConsoleDevice {
 public:
  // The handles are the console's input and screen buffer; they are not owned.
  WindowsConsoleDevice(HANDLE input, HANDLE output, const Win32Calls& calls = {});

  // Sets the input mode the program needs, its undo on the list (the
  // control events are the runner's, console_entry.cpp). False, with
  // nothing left changed, when either handle is no console or the console
  // refuses the mode.
  bool start();

  void collect_keys(KeyQueue& keys, bool wait) override;
  bool attention_pending() override;
  void discard_input() override;
  void show(Screen& screen) override;
  void stage(Screen& screen) override;
  void restore() override;
  void write_after_restore(std::string_view text) override;

  const ConsoleUndoList& changes() const { return changes_; }

 private:
  void read_input(KeyQueue& keys);
  void measure();
  void draw(Screen& screen);
  void give_back();
  [[noreturn]] void console_gone();

  HANDLE input_;
  HANDLE output_;
  Win32Calls calls_;
  ConsoleUndoList changes_;
  std::uint16_t default_attributes_ = kTerminalDefaultAttr;
  COORD origin_{0, 0};  // the window's top-left cell in the screen buffer
  int columns_ = kScreenWidth;
  int rows_ = kScreenHeight;
  bool too_small_ = false;
  bool notice_shown_ = false;
  std::vector<ConsoleCell> shown_cells_;  // empty: what the window shows is not known
  COORD shown_cursor_{-1, -1};
  Screen* screen_ = nullptr;
  KeyQueue ignored_keys_;  // keys typed while the window is too small
};
