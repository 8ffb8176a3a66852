// Runs a command on a fresh 80x25 pty, types the given keys once the screen
// shows a text, and reports what a benchmark needs: with --until TEXT it
// exits as soon as TEXT has arrived (for timing the first screen); with
// --keys it types them in steps and prints the program's peak memory: its
// VmHWM as it stood before the last key (which ends it), read from /proc.
// The rusage of its end would not do: it counts this program's own pages
// in the forked child before the exec.
//
//   pty_run --until "Enter the number of your choice." -- ./lexvocab
//   pty_run --keys '3words\r' --keys '\r' --keys '4' -- ./lexvocab

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "launch.h"

namespace {

std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' && p[1] == 'r') {
      out += '\r';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Reads from the master until `text` has arrived (or, with an empty text,
// until the output has been quiet for a while).
bool read_until(int master, std::string& seen, const std::string& text) {
  char buffer[4096];
  for (;;) {
    if (!text.empty() && seen.find(text) != std::string::npos) return true;
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, text.empty() ? 100 : 10000) <= 0) return text.empty();
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

// The process's peak resident memory so far, in KiB; 0 once it has ended.
long vm_hwm_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string until;
  std::vector<std::string> keys;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc)
      until = argv[++i];
    else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
      keys.push_back(unescape(argv[++i]));
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: pty_run [--until TEXT] [--keys KEYS]... -- COMMAND...\n");
    return 2;
  }
  const PtyPair pty = open_pty(80, 25);
  Command c;
  c.binary = on_path(argv[i + 1]);
  c.name = argv[i + 1];
  c.args.assign(argv + i + 2, argv + argc);
  c.env = caller_environment();
  set_variable(c.env, "TERM", "xterm-256color");
  set_variable(c.env, "LANG", "C.UTF-8");
  c.in = c.out = c.err = c.terminal = pty.slave;
  const pid_t child = Launch(c).start();
  close(pty.slave);
  const int master = pty.master;
  std::string seen;
  if (!until.empty()) {
    const bool found = read_until(master, seen, until);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return found ? 0 : 1;
  }
  read_until(master, seen, "");
  long hwm = vm_hwm_kib(child);
  for (const std::string& k : keys) {
    if (write(master, k.data(), k.size()) != static_cast<ssize_t>(k.size())) return 1;
    read_until(master, seen, "");
    if (&k != &keys.back()) hwm = std::max(hwm, vm_hwm_kib(child));
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("vm_hwm_kib %ld\n", hwm);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
