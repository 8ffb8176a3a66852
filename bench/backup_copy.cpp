// The backup Make a new file makes of a large word file, timed beside
// `cp --reflink=never` of the same file on the same disk: from the name's
// Enter to the first entry screen (the copy, its syncs, the emptying),
// against cp alone, cp followed by `sync` of the copy (what the backup does
// to be durable), and that followed by `truncate -s0` of the file, the
// emptying the program's figure holds too: its peer. Each round starts from
// a synced disk.
//
//   bench_backup_copy ./lexvocab LARGE_FILE [rounds]
//
// LARGE_FILE is moved into a directory beside it for the rounds and moved
// back at the end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exit_status.h"
#include "start_on_pty.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a command to its end; false unless it succeeded.
bool run(const std::vector<std::string>& command) {
  Command c;
  c.binary = on_path(command.front());
  c.name = command.front();
  c.args.assign(command.begin() + 1, command.end());
  c.env = caller_environment();
  c.in = STDIN_FILENO;
  c.out = STDOUT_FILENO;
  c.err = STDERR_FILENO;
  return wait_for_end(Launch(c).start()).exited_with(0);
}

// Reads the pty until `text` has arrived; false after 60 s without it.
bool read_until(int master, std::string& seen, const char* text) {
  const auto give_up = Clock::now() + 60s;
  char buffer[4096];
  while (seen.find(text) == std::string::npos) {
    if (Clock::now() > give_up) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Make a new file of a.dat in `dir`, from the Enter after the name to the
// first entry screen ("number 1:": the renderer keeps the "Ent" of the
// prompt before it); negative when it did not get there.
double time_backup(const std::string& binary, const std::filesystem::path& dir) {
  int master = -1;
  const pid_t pid = start_on_pty(binary, dir, master);
  std::string seen;
  double ms = -1;
  const auto echoed = [&](const char* key, const char* text) {
    seen.clear();
    return write(master, key, 1) == 1 && read_until(master, seen, text);
  };
  if (read_until(master, seen, "choice.") && echoed("1", "filename:") && echoed("a", "a")) {
    seen.clear();
    const auto start = Clock::now();
    if (write(master, "\r", 1) == 1 && read_until(master, seen, "number 1:")) ms = ms_since(start);
  }
  if (ms < 0) std::fprintf(stderr, "the entry screen never came: %s\n", seen.c_str());
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LEXVOCAB LARGE_FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string binary = std::filesystem::absolute(argv[1]);
  const std::filesystem::path large = std::filesystem::absolute(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  const TempDir folder("backup-bench", large.parent_path());
  const std::filesystem::path& dir = folder.path();
  const auto word_file = dir / "a.dat";
  const auto copy = dir / "copy";
  std::filesystem::rename(large, word_file);
  const auto size = std::filesystem::file_size(word_file);

  std::vector<double> ours, cp, cp_sync, peer;
  bool whole = true;
  for (int i = 0; i < rounds && whole; ++i) {
    run({"sync"});
    ours.push_back(time_backup(binary, dir));
    // The backup holds the words now; it becomes the word file again.
    whole = ours.back() >= 0 && std::filesystem::file_size(dir / "a.dat~") == size;
    std::filesystem::rename(dir / "a.dat~", word_file);

    run({"sync"});
    auto start = Clock::now();
    whole = run({"cp", "--reflink=never", word_file, copy}) && whole;
    cp.push_back(ms_since(start));
    std::filesystem::remove(copy);

    run({"sync"});
    start = Clock::now();
    whole = run({"cp", "--reflink=never", word_file, copy}) && run({"sync", copy}) && whole;
    cp_sync.push_back(ms_since(start));
    std::filesystem::remove(copy);

    run({"sync"});
    start = Clock::now();
    whole = run({"cp", "--reflink=never", word_file, copy}) && run({"sync", copy}) &&
            run({"truncate", "-s0", word_file}) && whole;
    peer.push_back(ms_since(start));
    std::filesystem::rename(copy, word_file);
  }
  std::filesystem::rename(word_file, large);
  if (!whole) {
    std::printf("backup copy: a round failed\n");
    return 1;
  }
  const double o = median(ours), c = median(cp), cs = median(cp_sync), p = median(peer);
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf(
      "backup of %.0f MiB (median of %d): lexvocab %.0f ms, cp --reflink=never %.0f ms, cp and sync %.0f ms, "
      "cp, sync and truncate -s0 %.0f ms\n",
      mib, rounds, o, c, cs, p);
  // The goal is the figure measured when this peer was set: no worse.
  const bool met = o / p <= 1.07;
  std::printf(
      "backup beside cp: %.2fx; beside cp and sync: %.2fx; beside its peer, cp, sync and truncate: %.2fx "
      "(goal at most 1.07x): %s\n",
      o / c, o / cs, o / p, met ? "met" : "not met");
  return met ? 0 : 1;
}
