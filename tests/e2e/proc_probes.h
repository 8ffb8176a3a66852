#pragma once
// What Linux's /proc/PID tells about a running program, for the tests that
// wait for a state no screen shows (a blocked call, keys read, a copy held)
// or measure it. Each throws when the file cannot be read.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

// User plus system CPU time used so far (in clock ticks).
std::chrono::microseconds cpu_time(pid_t pid);
// A "Vm..." line of /proc/PID/status, in KiB.
long memory_kib(pid_t pid, std::string_view field);
// Bytes read with read(2) and the like.
long long bytes_read(pid_t pid);
// The state letter of /proc/PID/stat: R, S, T (stopped), t (stopped by a
// tracer) and the rest.
char state(pid_t pid);
// The process that traces it (strace), or 0.
pid_t tracer(pid_t pid);
// Whether a signal waits to be delivered to it: to the process or to its
// main thread (ShdPnd, SigPnd).
bool signal_pending(pid_t pid);

// The system call the program is in while it waits, from /proc/PID/syscall:
// its number, first argument (the descriptor, for read and write) and third
// (openat's flags), or nothing while it runs.
struct Syscall {
  long number = -1;
  long long first = -1;
  long long third = -1;
};
std::optional<Syscall> blocked_in(pid_t pid);

// What each of its open descriptors reaches, by number.
std::vector<std::pair<int, std::filesystem::path>> open_files(pid_t pid);

}  // namespace proc
