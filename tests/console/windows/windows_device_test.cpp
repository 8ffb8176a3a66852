// The Windows console device over a console made of plain data: every
// Win32 call it makes goes to the table it is given, so each test sees what
// the device asked of the console and can make any call fail.

#include "windows_device.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "ctrl_events.h"
#include "runtime.h"

namespace {

constexpr DWORD kShellInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                  ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;

struct FakeConsole {
  bool is_console = true;
  bool mode_refused = false;
  bool wait_fails = false;
  bool read_fails = false;
  DWORD input_mode = kShellInputMode;
  std::vector<DWORD> modes_set;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  std::deque<INPUT_RECORD> input;
  std::vector<std::string> log;  // what was asked, in order
  std::vector<CHAR_INFO> cells;  // the last cells written
  SMALL_RECT region{};
  COORD cursor_at{-1, -1};
  std::string written;
  DWORD write_room = 1000;  // the most one WriteFile takes
  int flushes = 0;
};

FakeConsole fake;

void set_window(SHORT left, SHORT top, SHORT columns, SHORT rows) {
  fake.info.srWindow = {left, top, static_cast<SHORT>(left + columns - 1), static_cast<SHORT>(top + rows - 1)};
  fake.info.dwSize = {static_cast<SHORT>(left + columns), static_cast<SHORT>(top + rows + 100)};
}

Win32Calls fake_calls() {
  Win32Calls calls;
  calls.get_console_mode = [](HANDLE, LPDWORD mode) -> BOOL {
    if (!fake.is_console) return FALSE;
    *mode = fake.input_mode;
    return TRUE;
  };
  calls.set_console_mode = [](HANDLE, DWORD mode) -> BOOL {
    fake.log.push_back("mode");
    if (fake.mode_refused) return FALSE;
    fake.input_mode = mode;
    fake.modes_set.push_back(mode);
    return TRUE;
  };
  calls.get_screen_buffer_info = [](HANDLE, PCONSOLE_SCREEN_BUFFER_INFO info) -> BOOL {
    if (!fake.is_console) return FALSE;
    *info = fake.info;
    return TRUE;
  };
  calls.get_cursor_info = [](HANDLE, PCONSOLE_CURSOR_INFO cursor) -> BOOL {
    *cursor = fake.cursor;
    return TRUE;
  };
  calls.set_cursor_info = [](HANDLE, const CONSOLE_CURSOR_INFO* cursor) -> BOOL {
    fake.log.push_back("cursor info");
    fake.cursor = *cursor;
    return TRUE;
  };
  calls.set_cursor_position = [](HANDLE, COORD at) -> BOOL {
    fake.log.push_back("cursor");
    fake.cursor_at = at;
    return TRUE;
  };
  calls.write_output = [](HANDLE, const CHAR_INFO* cells, COORD size, COORD, PSMALL_RECT region) -> BOOL {
    fake.log.push_back("cells");
    fake.cells.assign(cells, cells + size.X * size.Y);
    fake.region = *region;
    return TRUE;
  };
  calls.write_console = [](HANDLE, const VOID* text, DWORD count, LPDWORD written, LPVOID) -> BOOL {
    const auto* wide = static_cast<const wchar_t*>(text);
    for (DWORD i = 0; i < count; ++i) fake.log.push_back(wide[i] == L'\a' ? "bell" : "text");
    *written = count;
    return TRUE;
  };
  calls.write_file = [](HANDLE, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) -> BOOL {
    *written = std::min(count, fake.write_room);
    fake.written.append(static_cast<const char*>(bytes), *written);
    return TRUE;
  };
  calls.read_input = [](HANDLE, PINPUT_RECORD records, DWORD room, LPDWORD count) -> BOOL {
    *count = 0;
    if (fake.read_fails) return FALSE;
    while (!fake.input.empty() && *count < room) {
      records[(*count)++] = fake.input.front();
      fake.input.pop_front();
    }
    return TRUE;
  };
  calls.flush_input = [](HANDLE) -> BOOL {
    ++fake.flushes;
    fake.input.clear();
    return TRUE;
  };
  // The console's input is ready while the fake holds records; the break's
  // event is the real one, which a control event sets.
  calls.wait_for_objects = [](DWORD count, const HANDLE* objects, BOOL, DWORD timeout) -> DWORD {
    if (fake.wait_fails) return WAIT_FAILED;
    if (!fake.input.empty()) return WAIT_OBJECT_0;
    if (count < 2) return WAIT_TIMEOUT;
    const DWORD woken = WaitForSingleObject(objects[1], timeout);
    return woken == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1 : woken;
  };
  return calls;
}

INPUT_RECORD key_record(WORD virtual_key, wchar_t character, DWORD state = 0, BOOL down = TRUE) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

INPUT_RECORD resize_record() {
  INPUT_RECORD record{};
  record.EventType = WINDOW_BUFFER_SIZE_EVENT;
  return record;
}

std::wstring row_text(int columns, int row) {
  std::wstring text;
  for (int x = 0; x < columns; ++x)
    text +=
        fake.cells[(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)) + static_cast<std::size_t>(x)]
            .Char.UnicodeChar;
  return text.substr(0, text.find_last_not_of(L' ') + 1);
}

std::vector<Key> keys_of(KeyQueue& queue) {
  std::vector<Key> keys;
  while (const auto key = queue.pop()) keys.push_back(*key);
  return keys;
}

class WindowsDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeConsole{};
    fake.info.wAttributes = 0x1F;
    set_window(0, 0, 80, 25);
    while (take_ctrl_break()) {
    }
  }
  HANDLE in_ = reinterpret_cast<HANDLE>(3);
  HANDLE out_ = reinterpret_cast<HANDLE>(7);
  WindowsConsoleDevice device_{in_, out_, fake_calls()};
};

// Keys one by one, no echo, Ctrl-C to the handler; everything the program
// set is put back as it was found, and what was typed ahead dropped, once
// however often the restore runs.
TEST_F(WindowsDevice, StartSetsTheInputModeAndTheRestoreGivesEverythingBack) {
  ASSERT_TRUE(device_.start());
  ASSERT_EQ(fake.modes_set.size(), 1u);
  const DWORD running = fake.modes_set[0];
  EXPECT_EQ(running & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT), 0u);
  EXPECT_EQ(running & (ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT), ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  EXPECT_EQ(running & (ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS), ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS);
  fake.input.push_back(key_record('A', L'a'));
  fake.log.clear();

  device_.restore();
  EXPECT_EQ(fake.input_mode, kShellInputMode);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"mode"}));
  EXPECT_TRUE(fake.input.empty());
  device_.restore();
  EXPECT_EQ(fake.log.size(), 1u);
  EXPECT_EQ(fake.flushes, 1);
}

TEST_F(WindowsDevice, NoConsoleIsRefusedUntouched) {
  fake.is_console = false;
  EXPECT_FALSE(device_.start());
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(WindowsDevice, ARefusedModeLeavesNothingChanged) {
  fake.mode_refused = true;
  EXPECT_FALSE(device_.start());
  EXPECT_EQ(fake.input_mode, kShellInputMode);
  EXPECT_TRUE(device_.changes().empty());
}

// A cursor a program before left hidden shows while this one runs, and is
// hidden again, in its own size, at the end; a shown one is not touched.
TEST_F(WindowsDevice, AHiddenCursorShowsWhileRunningAndIsGivenBack) {
  fake.cursor = {100, FALSE};
  ASSERT_TRUE(device_.start());
  EXPECT_TRUE(fake.cursor.bVisible);
  EXPECT_EQ(fake.cursor.dwSize, 100u);
  device_.restore();
  EXPECT_FALSE(fake.cursor.bVisible);
  EXPECT_EQ(fake.cursor.dwSize, 100u);

  fake = FakeConsole{};
  set_window(0, 0, 80, 25);
  WindowsConsoleDevice other(in_, out_, fake_calls());
  ASSERT_TRUE(other.start());
  other.restore();
  EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "cursor info"), 0);
}

// The screen goes into the window's top-left 80x25 cells wherever the
// window stands in the buffer, in one call; the cursor follows the model's;
// an unchanged screen is not written again; a bell sounds after the cells.
TEST_F(WindowsDevice, DrawsTheScreenIntoTheWindow) {
  set_window(0, 300, 100, 30);
  ASSERT_TRUE(device_.start());
  Screen screen;
  screen.gotoxy(3, 2);
  for (const std::uint8_t byte : {std::uint8_t{0xC9}, std::uint8_t{'M'}, std::uint8_t{0x84}}) screen.put(byte);
  screen.put(7);
  fake.log.clear();
  device_.show(screen);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"cells", "cursor", "bell"}));
  ASSERT_EQ(fake.cells.size(), 2000u);
  EXPECT_EQ(fake.region.Left, 0);
  EXPECT_EQ(fake.region.Top, 300);
  EXPECT_EQ(fake.region.Right, 79);
  EXPECT_EQ(fake.region.Bottom, 324);
  EXPECT_EQ(row_text(80, 1), L"  ╔Mä");
  EXPECT_EQ(fake.cells[82].Attributes, 0x1F);  // the console's own colours
  EXPECT_EQ(fake.cursor_at.X, 5);
  EXPECT_EQ(fake.cursor_at.Y, 301);

  fake.log.clear();
  device_.show(screen);
  EXPECT_TRUE(fake.log.empty());
  screen.gotoxy(1, 1);
  device_.show(screen);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"cursor"}));
}

TEST_F(WindowsDevice, TranslatesKeyEventsAndSkipsTheRest) {
  ASSERT_TRUE(device_.start());
  fake.input.push_back(key_record('A', L'a'));
  fake.input.push_back(key_record('A', L'a', 0, FALSE));
  fake.input.push_back(key_record(VK_UP, 0, LEFT_CTRL_PRESSED));
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  fake.input.push_back(focus);
  fake.input.push_back(key_record(VK_F1, 0));
  KeyQueue keys;
  device_.collect_keys(keys, true);
  EXPECT_EQ(keys_of(keys), (std::vector<Key>{Key::character('a'), Key::extended(141), Key::extended(59)}));
  // Nothing more there: a collect without waiting returns at once.
  device_.collect_keys(keys, false);
  EXPECT_TRUE(keys.empty());
}

// A control event comes on a thread of its own while the device waits for
// keys: the wait wakes with the break key, whichever came first.
TEST_F(WindowsDevice, CtrlBreakWakesTheWaitAsTheBreakKey) {
  ASSERT_TRUE(device_.start());
  KeyQueue keys;
  std::thread system_thread([] { EXPECT_TRUE(on_console_ctrl(CTRL_BREAK_EVENT)); });
  device_.collect_keys(keys, true);
  system_thread.join();
  EXPECT_EQ(keys_of(keys), std::vector<Key>{Key::ctrl_break()});
  EXPECT_TRUE(on_console_ctrl(CTRL_C_EVENT));
  EXPECT_TRUE(device_.attention_pending());
  device_.collect_keys(keys, false);
  EXPECT_EQ(keys_of(keys), std::vector<Key>{Key::ctrl_break()});
  EXPECT_FALSE(device_.attention_pending());
  // A close of the window is left to the system, which ends the process.
  EXPECT_FALSE(on_console_ctrl(CTRL_CLOSE_EVENT));
}

// A window smaller than the screen shows only the notice, over all its
// cells; keys typed meanwhile are dropped but Ctrl-C; once the window is
// large enough again the screen is drawn whole.
TEST_F(WindowsDevice, ASmallWindowShowsTheNoticeUntilItGrows) {
  set_window(0, 0, 79, 25);
  ASSERT_TRUE(device_.start());
  Screen screen;
  screen.put('x');
  device_.show(screen);
  ASSERT_EQ(fake.cells.size(), 79u * 25u);
  EXPECT_EQ(row_text(79, 0), L"lexvocab needs 80x25; this console window is 79x25.");
  EXPECT_EQ(fake.region.Right, 78);
  EXPECT_EQ(fake.region.Bottom, 24);
  fake.log.clear();
  device_.show(screen);
  EXPECT_TRUE(fake.log.empty());  // once is enough

  fake.input.push_back(key_record('A', L'a'));
  fake.input.push_back(key_record('C', L'\x03', LEFT_CTRL_PRESSED));
  KeyQueue keys;
  device_.collect_keys(keys, false);
  EXPECT_EQ(keys_of(keys), std::vector<Key>{Key::ctrl_break()});

  set_window(0, 0, 80, 25);
  fake.input.push_back(resize_record());
  fake.input.push_back(key_record('B', L'b'));
  device_.collect_keys(keys, false);
  EXPECT_EQ(keys_of(keys), std::vector<Key>{Key::character('b')});
  ASSERT_EQ(fake.cells.size(), 2000u);
  EXPECT_EQ(row_text(80, 0), L"x");
}

// A console that can no longer be read, by its wait or its read, ends the
// run as a closed console window ends a process; the run's end gives the
// console back.
TEST_F(WindowsDevice, AConsoleGoneEndsTheRunAndTheRestoreFollows) {
  for (const bool read_fails : {false, true}) {
    fake = {};
    WindowsConsoleDevice device(in_, out_, fake_calls());
    ASSERT_TRUE(device.start());
    fake.wait_fails = !read_fails;
    fake.read_fails = read_fails;
    fake.input.push_back(key_record('A', L'a'));
    KeyQueue keys;
    try {
      device.collect_keys(keys, true);
      FAIL() << "the console's end was not noticed";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.signal, SIGTERM);
    }
    device.restore();
    EXPECT_EQ(fake.input_mode, kShellInputMode);
  }
}

TEST_F(WindowsDevice, TextAfterTheRestoreIsWrittenWholeAcrossShortWrites) {
  fake.write_room = 5;
  device_.write_after_restore("Runtime error 002 at 1A2B:0042.\r\n");
  EXPECT_EQ(fake.written, "Runtime error 002 at 1A2B:0042.\r\n");
}

}  // namespace
