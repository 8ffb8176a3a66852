// How long the program takes to end once asked, while a word-file step is
// stuck or long: blocked in the open of a FIFO that nobody opens, counting
// an endless device, or in the middle of the backup of a large file. Each
// case runs the program on a fresh 80x25 pty, waits until the step is
// under way, then ends it and times the wait until it is gone. Goal: at
// most 100 ms every time.
//
//   bench_end_latency ./lexvocab [runs] [large word file]
//
// Without the large file (on the disk to measure, 1 GiB in bench/run.sh)
// the backup cases are left out.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "start_on_pty.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Step { FifoOpen, EndlessCount, Backup };

struct Case {
  const char* name;
  const char* keys;
  Step step;
  bool by_ctrl_c;  // else SIGTERM
};

const Case kCases[] = {
    {"FIFO open, Ctrl-C", "2a\r", Step::FifoOpen, true},
    {"FIFO open, SIGTERM", "2a\r", Step::FifoOpen, false},
    {"/dev/zero count, Ctrl-C", "2a\r", Step::EndlessCount, true},
    {"/dev/zero count, SIGTERM", "2a\r", Step::EndlessCount, false},
    {"backup copy, Ctrl-C", "1a\r", Step::Backup, true},
    {"backup copy, SIGTERM", "1a\r", Step::Backup, false},
};

// Where the backup cases' word file comes from: a hard link to it is made
// in each run's directory, so it is written once. An end in the copy
// leaves it whole; an end too late would have emptied it.
std::filesystem::path large_file;

std::string proc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program holds a file in `dir` open that is not the word file: the
// copy, unnamed ("#123 (deleted)") or under its temporary name.
bool copying(pid_t pid, const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with(dir.string() + "/") && target != (dir / "a.dat").string()) return true;
  }
  return false;
}

bool stuck(pid_t pid, Step step, const std::filesystem::path& dir) {
  switch (step) {
    case Step::FifoOpen:
      return proc(pid, "syscall").starts_with(std::to_string(SYS_openat) + " ");
    case Step::EndlessCount: {
      const std::string io = proc(pid, "io");
      const auto at = io.find("rchar:");
      return at != std::string::npos && std::stoll(io.substr(at + 6)) > (1 << 20);
    }
    case Step::Backup:
      return copying(pid, dir);
  }
  return false;
}

// Reads what the program writes, so it never waits on the pty; keeps the
// last bytes for a look at how far it has got.
void drain(int master, std::string& seen) {
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.size() > 8192) seen.erase(0, seen.size() - 4096);
  }
}

double run_once(const std::string& binary, const Case& c) {
  // Beside the large file, so that it can be linked and its backup goes
  // to the disk being measured.
  const TempDir folder("latency",
                       c.step == Step::Backup ? large_file.parent_path() : std::filesystem::temp_directory_path());
  const std::filesystem::path dir = std::filesystem::canonical(folder.path());
  const auto file = dir / "a.dat";
  if (c.step == Step::FifoOpen)
    mkfifo(file.c_str(), 0644);
  else if (c.step == Step::EndlessCount)
    std::filesystem::create_symlink("/dev/zero", file);
  else
    std::filesystem::create_hard_link(large_file, file);

  int master = -1;
  const pid_t pid = start_on_pty(binary, dir, master);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const auto give_up = Clock::now() + 5s;
  std::string seen;
  auto pump = [&] {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 2);
    drain(master, seen);
  };
  while (seen.find("choice.") == std::string::npos && Clock::now() < give_up) pump();
  if (write(master, c.keys, std::strlen(c.keys)) < 0) std::abort();
  while (!stuck(pid, c.step, dir) && Clock::now() < give_up) pump();
  // Well into the copy, not at its first chunk.
  if (c.step == Step::Backup) {
    const auto into = Clock::now() + 200ms;
    while (Clock::now() < into) pump();
  }

  const auto start = Clock::now();
  if (c.by_ctrl_c) {
    if (write(master, "\x03", 1) != 1) std::abort();
  } else {
    kill(pid, SIGTERM);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    pump();
    if (Clock::now() > start + 5s) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Emptied: the end came only after the copy, whatever the time says.
  if (c.step == Step::Backup && std::filesystem::file_size(large_file) == 0) ms = 1e9;
  close(master);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LEXVOCAB [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  if (argc > 3) large_file = std::filesystem::absolute(argv[3]);
  bool met = true;
  for (const Case& c : kCases) {
    if (c.step == Step::Backup && large_file.empty()) continue;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(run_once(std::filesystem::absolute(argv[1]), c));
    std::sort(times.begin(), times.end());
    const double worst = times.back();
    met = met && worst <= 100.0;
    std::printf("%-26s median %6.2f ms, worst %6.2f ms over %d runs (goal at most 100 ms): %s\n", c.name,
                times[times.size() / 2], worst, runs, worst <= 100.0 ? "met" : "MISSED");
  }
  return met ? 0 : 1;
}
