#include <windows.h>

#include <cerrno>

#include "signal_calls.h"

namespace {

// A process that has ended is still there while a handle to it is open,
// so the look asks for its exit code, not only whether it can be opened.
int process_runs(pid_t pid, int sig) {
  if (sig != 0) {
    errno = EINVAL;  // Windows has no signals to send
    return -1;
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
    return -1;
  }
  DWORD code = 0;
  const bool runs = ::GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
  ::CloseHandle(process);
  if (runs) return 0;
  errno = ESRCH;
  return -1;
}

void exit_process(unsigned status) { ::ExitProcess(status); }

}  // namespace

constinit const SignalCalls kWin32SignalCalls{process_runs, exit_process};
