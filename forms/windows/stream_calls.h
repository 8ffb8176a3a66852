#pragma once
// The calls the forms make on Windows to set up their standard streams and
// the console's code pages, in one table, so a test can put a fault in any
// of them. A default-made table holds the real calls.

#include <io.h>
#include <windows.h>

#include <cstdint>

struct StreamCalls {
  int (*set_mode)(int fd, int mode) = ::_setmode;
  std::intptr_t (*os_handle)(int fd) = ::_get_osfhandle;
  decltype(&::GetFileType) file_type = ::GetFileType;
  decltype(&::GetConsoleMode) get_console_mode = ::GetConsoleMode;
  decltype(&::GetConsoleCP) input_code_page = ::GetConsoleCP;
  decltype(&::GetConsoleOutputCP) output_code_page = ::GetConsoleOutputCP;
  decltype(&::SetConsoleCP) set_input_code_page = ::SetConsoleCP;
  decltype(&::SetConsoleOutputCP) set_output_code_page = ::SetConsoleOutputCP;
  decltype(&::SetConsoleCtrlHandler) set_ctrl_handler = ::SetConsoleCtrlHandler;
};
