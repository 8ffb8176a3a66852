#pragma once
// Every Win32 call the console device makes, in one table, so that a test
// can put a fault in any of them. A default-made table holds the real calls.

#include <windows.h>

struct Win32Calls {
  decltype(&::GetStdHandle) get_std_handle = ::GetStdHandle;
  decltype(&::GetConsoleMode) get_console_mode = ::GetConsoleMode;
  decltype(&::SetConsoleMode) set_console_mode = ::SetConsoleMode;
  decltype(&::GetConsoleScreenBufferInfo) get_screen_buffer_info = ::GetConsoleScreenBufferInfo;
  decltype(&::GetConsoleCursorInfo) get_cursor_info = ::GetConsoleCursorInfo;
  decltype(&::SetConsoleCursorInfo) set_cursor_info = ::SetConsoleCursorInfo;
  decltype(&::SetConsoleCursorPosition) set_cursor_position = ::SetConsoleCursorPosition;
  decltype(&::WriteConsoleOutputW) write_output = ::WriteConsoleOutputW;
  decltype(&::WriteConsoleW) write_console = ::WriteConsoleW;
  decltype(&::WriteFile) write_file = ::WriteFile;
  decltype(&::ReadConsoleInputW) read_input = ::ReadConsoleInputW;
  decltype(&::FlushConsoleInputBuffer) flush_input = ::FlushConsoleInputBuffer;
  decltype(&::WaitForMultipleObjects) wait_for_objects = ::WaitForMultipleObjects;
  // The runner's, around the device: Ctrl-C and Ctrl-Break as the break key.
  decltype(&::SetConsoleCtrlHandler) set_ctrl_handler = ::SetConsoleCtrlHandler;
};
