#pragma once
// The Win32 calls --edit makes to run the editor, in one table, so a test
// can make one fail and see the program's answer. A default-made table
// holds the real calls.

#include <windows.h>

struct ProcessCalls {
  decltype(&::CreateProcessW) create_process = ::CreateProcessW;
  decltype(&::ResumeThread) resume_thread = ::ResumeThread;
  decltype(&::WaitForSingleObject) wait = ::WaitForSingleObject;
  decltype(&::GetExitCodeProcess) exit_code = ::GetExitCodeProcess;
  decltype(&::TerminateProcess) terminate_process = ::TerminateProcess;
  decltype(&::CloseHandle) close_handle = ::CloseHandle;
  // The job that holds the editor and whatever it starts, as a process
  // group does on POSIX.
  decltype(&::CreateJobObjectW) create_job = ::CreateJobObjectW;
  decltype(&::AssignProcessToJobObject) assign_to_job = ::AssignProcessToJobObject;
  decltype(&::QueryInformationJobObject) query_job = ::QueryInformationJobObject;
  // Ctrl-C and Ctrl-Break are the editor's while it runs.
  decltype(&::SetConsoleCtrlHandler) set_ctrl_handler = ::SetConsoleCtrlHandler;
};
