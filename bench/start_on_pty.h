#pragma once
// The program started on a fresh 80x25 pseudo-terminal in `dir`, with every
// signal at its default (as a shell leaves them) and TERM set, for the
// benchmarks that time a whole session.

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Gives the child's pid, or -1; `master` is the terminal's other end.
inline pid_t start_on_pty(const std::string& binary, const std::filesystem::path& dir, int& master) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl(binary.c_str(), "lexvocab", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}
