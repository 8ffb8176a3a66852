// What stands in for the signal calls on Windows: whether a process still
// runs, asked as the backup asks it of the run that left a copy.

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "signal_calls.h"

namespace {

// This very program, started again to list no tests, and waited for: it has
// ended, but the handle held keeps its number from going to another.
PROCESS_INFORMATION ended_child() {
  wchar_t self[MAX_PATH];
  EXPECT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  EXPECT_TRUE(::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child));
  EXPECT_EQ(::WaitForSingleObject(child.hProcess, INFINITE), WAIT_OBJECT_0);
  return child;
}

TEST(Win32SignalCalls, TellARunningProcessFromOneThatHasEnded) {
  EXPECT_EQ(kWin32SignalCalls.kill(static_cast<pid_t>(::GetCurrentProcessId()), 0), 0);

  const PROCESS_INFORMATION child = ended_child();
  errno = 0;
  EXPECT_EQ(kWin32SignalCalls.kill(static_cast<pid_t>(child.dwProcessId), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
}

TEST(Win32SignalCalls, SendNoSignal) {
  errno = 0;
  EXPECT_EQ(kWin32SignalCalls.kill(static_cast<pid_t>(::GetCurrentProcessId()), 15), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
