// An editor for the tests of the Windows editor run: its arguments are
// steps, the last one the file. "write=TEXT" writes TEXT as the file's
// whole; "exit=N" ends with N; "leave" starts a copy of itself that stays
// until the test sets the event named by the file's name with "-ends"
// after it, and ends without waiting for it; "wait=HANDLE" is that copy's
// step, on the event's handle it was given at its start, so the event
// lives as long as the copy waits for it.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 100;
  const std::wstring file = argv[argc - 1];
  int status = 0;
  for (int i = 1; i < argc - 1; ++i) {
    const std::wstring step = argv[i];
    if (step.rfind(L"write=", 0) == 0) {
      FILE* out = _wfopen(file.c_str(), L"wb");
      if (out == nullptr) return 101;
      const std::wstring text = step.substr(6);
      for (const wchar_t c : text) std::fputc(static_cast<char>(c), out);
      std::fclose(out);
    } else if (step.rfind(L"exit=", 0) == 0) {
      status = std::wcstol(step.c_str() + 5, nullptr, 10);
    } else if (step == L"leave") {
      std::wstring name = file + L"-ends";
      for (wchar_t& c : name)
        if (c == L'\\' || c == L':') c = L'_';
      SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
      const HANDLE ends = CreateEventW(&inherited, TRUE, FALSE, name.c_str());
      wchar_t self[MAX_PATH];
      GetModuleFileNameW(nullptr, self, MAX_PATH);
      std::wstring line = L"\"" + std::wstring(self) + L"\" wait=" +
                          std::to_wstring(reinterpret_cast<std::uintptr_t>(ends)) + L" \"" + file + L"\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (ends == nullptr ||
          !CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 102;
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else if (step.rfind(L"wait=", 0) == 0) {
      const auto ends =
          reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(step.c_str() + 5, nullptr, 10)));
      return WaitForSingleObject(ends, INFINITE) == WAIT_OBJECT_0 ? 0 : 104;
    } else {
      return 103;
    }
  }
  return status;
}
