// The Windows console device. Every change it makes to the console puts
// its undo step on one list (console_undo.h): the input mode and the
// cursor's visibility. The restore at every end carries
// out that list, and only it; the output mode and the code pages are never
// changed, since the device writes UTF-16 cells and reads UTF-16 keys.

#include "windows_device.h"

#include <csignal>

#include "console_keys.h"
#include "ctrl_events.h"
#include "runtime.h"

namespace {

// The key values the pure translation names for itself are Win32's own.
static_assert(win32_keys::kRightAlt == RIGHT_ALT_PRESSED && win32_keys::kLeftAlt == LEFT_ALT_PRESSED &&
              win32_keys::kRightCtrl == RIGHT_CTRL_PRESSED && win32_keys::kLeftCtrl == LEFT_CTRL_PRESSED &&
              win32_keys::kShift == SHIFT_PRESSED);
static_assert(win32_keys::kTab == VK_TAB && win32_keys::kMenu == VK_MENU && win32_keys::kPrior == VK_PRIOR &&
              win32_keys::kNext == VK_NEXT && win32_keys::kEnd == VK_END && win32_keys::kHome == VK_HOME &&
              win32_keys::kLeft == VK_LEFT && win32_keys::kUp == VK_UP && win32_keys::kRight == VK_RIGHT &&
              win32_keys::kDown == VK_DOWN && win32_keys::kInsert == VK_INSERT && win32_keys::kDelete == VK_DELETE &&
              win32_keys::kF1 == VK_F1 && win32_keys::kF12 == VK_F12);

// Line input, echo, mouse events and VT sequences off: keys come one by one
// as key events. Processed input stays on, so Ctrl-C reaches the control
// handler; window input on, so a new buffer size is reported.
constexpr DWORD kInputModeOff =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD kInputModeOn = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;

// Records read in one go; the key queue must have room for what they give.
constexpr DWORD kReadChunk = 64;

// The end of a process whose console has gone, as when its window is
// closed: the run's end by a signal, which ends it as the system does.
constexpr int kConsoleGone = SIGTERM;

ConsoleKeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != FALSE, record.wRepeatCount, record.wVirtualKeyCode,
          static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
}

}  // namespace

WindowsConsoleDevice::WindowsConsoleDevice(HANDLE input, HANDLE output, const Win32Calls& calls)
    : input_(input), output_(output), calls_(calls) {}

bool WindowsConsoleDevice::start() {
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!calls_.get_console_mode(input_, &mode) || !calls_.get_screen_buffer_info(output_, &info)) return false;
  default_attributes_ = info.wAttributes;

  changes_.push({ConsoleUndo::Kind::InputMode, mode});
  if (!calls_.set_console_mode(input_, (mode & ~kInputModeOff) | kInputModeOn)) {
    changes_.pop();
    give_back();
    return false;
  }
  // The cursor shows where typing goes; one a program before left hidden
  // is shown while this one runs.
  CONSOLE_CURSOR_INFO cursor{};
  if (calls_.get_cursor_info(output_, &cursor) && !cursor.bVisible) {
    changes_.push({ConsoleUndo::Kind::CursorInfo, cursor.dwSize, false});
    CONSOLE_CURSOR_INFO shown = cursor;
    shown.bVisible = TRUE;
    if (!calls_.set_cursor_info(output_, &shown)) changes_.pop();
  }
  measure();
  return true;
}

void WindowsConsoleDevice::collect_keys(KeyQueue& keys, bool wait) {
  for (;;) {
    if (take_ctrl_break()) keys.push(Key::ctrl_break());
    // Input beyond the queue's room stays with the console until it is wanted.
    if (keys.room() < kReadChunk) return;
    const bool must_wait = wait && keys.empty();
    const HANDLE objects[] = {input_, ctrl_break_event()};
    const DWORD event = calls_.wait_for_objects(2, objects, FALSE, must_wait ? INFINITE : 0);
    if (event == WAIT_OBJECT_0) {
      read_input(keys);  // and on: more may have come
    } else if (event == WAIT_TIMEOUT) {
      return;
    } else if (event != WAIT_OBJECT_0 + 1) {  // the break's wake-up is taken at the top
      console_gone();
    }
  }
}

void WindowsConsoleDevice::read_input(KeyQueue& keys) {
  INPUT_RECORD records[kReadChunk];
  DWORD count = 0;
  if (!calls_.read_input(input_, records, kReadChunk, &count)) console_gone();
  bool resized = false;
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT) {
      translate_key_event(key_event_of(record.Event.KeyEvent), too_small_ ? ignored_keys_ : keys);
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // The keys after it count by the new size.
      measure();
      resized = true;
    }
  }
  // While the notice shows, only Ctrl-C counts.
  if (ignored_keys_.holds_break()) keys.push(Key::ctrl_break());
  ignored_keys_.clear();
  if (resized && screen_ != nullptr) draw(*screen_);
}

bool WindowsConsoleDevice::attention_pending() {
  if (ctrl_break_pending()) return true;
  const HANDLE objects[] = {input_};
  return calls_.wait_for_objects(1, objects, FALSE, 0) == WAIT_OBJECT_0;
}

void WindowsConsoleDevice::discard_input() { calls_.flush_input(input_); }

void WindowsConsoleDevice::show(Screen& screen) { stage(screen); }

// The console takes cells at once, with no output of the device's own in
// between, so staging is drawing: a bell rung next sounds after them.
void WindowsConsoleDevice::stage(Screen& screen) {
  screen_ = &screen;
  draw(screen);
}

void WindowsConsoleDevice::draw(Screen& screen) {
  std::vector<ConsoleCell> cells;
  SHORT columns = kScreenWidth;
  SHORT rows = kScreenHeight;
  if (too_small_) {
    if (!notice_shown_) {
      cells = notice_cells(too_small_notice(columns_, rows_), columns_, rows_, default_attributes_);
      columns = static_cast<SHORT>(columns_);
      rows = static_cast<SHORT>(rows_);
      notice_shown_ = true;
    }
  } else {
    cells = screen_cells(screen, default_attributes_);
    if (cells == shown_cells_) cells.clear();  // unchanged: nothing to write
  }
  if (!cells.empty()) {
    std::vector<CHAR_INFO> buffer(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      buffer[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].character);
      buffer[i].Attributes = cells[i].attributes;
    }
    SMALL_RECT region{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + columns - 1),
                      static_cast<SHORT>(origin_.Y + rows - 1)};
    calls_.write_output(output_, buffer.data(), COORD{columns, rows}, COORD{0, 0}, &region);
    shown_cells_ = too_small_ ? std::vector<ConsoleCell>{} : std::move(cells);
  }
  if (!too_small_) {
    const Corner at = screen.cursor();
    const COORD cursor{static_cast<SHORT>(origin_.X + at.x), static_cast<SHORT>(origin_.Y + at.y)};
    if (cursor.X != shown_cursor_.X || cursor.Y != shown_cursor_.Y) {
      calls_.set_cursor_position(output_, cursor);
      shown_cursor_ = cursor;
    }
  }
  // The console sounds a BEL it is written; nothing else of it moves.
  const int bells = screen.take_bells();
  for (int i = 0; i < bells; ++i) {
    DWORD written = 0;
    calls_.write_console(output_, L"\a", 1, &written, nullptr);
  }
}

void WindowsConsoleDevice::measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // A console that cannot say counts as one of the screen's size.
  if (calls_.get_screen_buffer_info(output_, &info)) {
    origin_ = {info.srWindow.Left, info.srWindow.Top};
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  too_small_ = columns_ < kScreenWidth || rows_ < kScreenHeight;
  notice_shown_ = false;
  // The window may have moved over the buffer or been reflowed.
  shown_cells_.clear();
  shown_cursor_ = {-1, -1};
}

void WindowsConsoleDevice::restore() {
  // Safe to call twice: the second finds the list empty.
  if (changes_.empty()) return;
  // Nothing typed at the program is left for the shell to read, nor shown
  // by the echo that the mode given back turns on.
  calls_.flush_input(input_);
  give_back();
}

void WindowsConsoleDevice::give_back() {
  while (!changes_.empty()) {
    const ConsoleUndo step = changes_.pop();
    switch (step.kind) {
      case ConsoleUndo::Kind::InputMode:
        calls_.set_console_mode(input_, step.value);
        break;
      case ConsoleUndo::Kind::CursorInfo: {
        const CONSOLE_CURSOR_INFO cursor{step.value, step.visible ? TRUE : FALSE};
        calls_.set_cursor_info(output_, &cursor);
        break;
      }
    }
  }
}

void WindowsConsoleDevice::write_after_restore(std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!calls_.write_file(output_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
      return;
    text.remove_prefix(written);
  }
}

// The console can no longer be read: the run ends as one does whose
// console window is closed, and gives back at its end what it can.
void WindowsConsoleDevice::console_gone() { program_end_by_signal(kConsoleGone); }
