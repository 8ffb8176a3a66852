// A program started without standard handles gets them on NUL, as on POSIX
// descriptors closed at start are opened on /dev/null.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace {

TEST(StandardDescriptors, MissingOnesAreOpenedOnNul) {
  wchar_t self[MAX_PATH];
  ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring probe = std::filesystem::path(self).parent_path() / L"descriptors_probe.exe";
  std::wstring line = L"descriptors_probe";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = start.hStdOutput = start.hStdError = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(probe.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                               &start, &child));
  ASSERT_EQ(::WaitForSingleObject(child.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 99;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  EXPECT_EQ(code, 0u);
}

}  // namespace
