#pragma once
// The program started on a fresh 80x25 pseudo-terminal in `dir`, as the
// tests start it (launch.h: every signal at its default, as a shell leaves
// them), with the caller's environment and TERM set, for the benchmarks
// that time a whole session.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "launch.h"

// Gives the child's pid; `master` is the terminal's other end.
inline pid_t start_on_pty(const std::string& binary, const std::filesystem::path& dir, int& master) {
  const PtyPair pty = open_pty(80, 25);
  Command c;
  c.binary = binary;
  c.env = caller_environment();
  set_variable(c.env, "TERM", "xterm");
  c.dir = dir;
  c.in = c.out = c.err = c.terminal = pty.slave;
  const pid_t pid = Launch(c).start();
  close(pty.slave);
  master = pty.master;
  return pid;
}
