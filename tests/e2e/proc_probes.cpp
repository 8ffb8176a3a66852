#include "proc_probes.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "linux_proc.h"

namespace proc {

namespace {

std::filesystem::path of(pid_t pid) { return proc_path(std::to_string(pid)); }

std::string file(pid_t pid, const char* name) {
  std::ifstream in(of(pid) / name);
  if (!in) throw std::runtime_error(std::string("cannot read /proc/PID/") + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of a "Key:" line of `text`, the /proc file `name` of such lines.
std::string field_in(const std::string& text, const char* name, std::string_view key) {
  std::istringstream lines(text);
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  throw std::runtime_error("no " + prefix + " in /proc/PID/" + name);
}

std::string field_of(pid_t pid, const char* name, std::string_view key) { return field_in(file(pid, name), name, key); }

// The fields of /proc/PID/stat after the command name, which is in
// parentheses and may hold blanks: the state is the first of them.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string stat = file(pid, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
}

}  // namespace

std::chrono::microseconds cpu_time(pid_t pid) {
  // utime and stime, fields 14 and 15 of the whole line.
  const std::vector<std::string> f = stat_fields(pid);
  if (f.size() < 13) throw std::runtime_error("short /proc/PID/stat");
  const long ticks = std::stol(f[11]) + std::stol(f[12]);
  return std::chrono::microseconds(ticks * 1'000'000 / sysconf(_SC_CLK_TCK));
}

long memory_kib(pid_t pid, std::string_view field) { return std::stol(field_of(pid, "status", field)); }

long long bytes_read(pid_t pid) { return std::stoll(field_of(pid, "io", "rchar")); }

char state(pid_t pid) {
  const std::vector<std::string> f = stat_fields(pid);
  return f.empty() || f[0].empty() ? '?' : f[0][0];
}

pid_t tracer(pid_t pid) { return static_cast<pid_t>(std::stol(field_of(pid, "status", "TracerPid"))); }

bool signal_pending(pid_t pid) {
  // Both from one read, so that they tell of the same moment; each a mask
  // of the signals, in hex.
  const std::string status = file(pid, "status");
  return std::stoull(field_in(status, "status", "ShdPnd"), nullptr, 16) != 0 ||
         std::stoull(field_in(status, "status", "SigPnd"), nullptr, 16) != 0;
}

std::optional<Syscall> blocked_in(pid_t pid) {
  // "running" while on a CPU; else the number and the arguments in hex.
  std::istringstream fields(file(pid, "syscall"));
  std::string number, first, second, third;
  fields >> number >> first >> second >> third;
  if (number.empty() || number == "running" || number == "-1") return std::nullopt;
  const auto argument = [](const std::string& hex) {
    return hex.empty() ? -1 : static_cast<long long>(std::stoull(hex, nullptr, 16));
  };
  return Syscall{std::stol(number), argument(first), argument(third)};
}

std::vector<std::pair<int, std::filesystem::path>> open_files(pid_t pid) {
  std::vector<std::pair<int, std::filesystem::path>> files;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(of(pid) / "fd", ec)) {
    auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec) files.emplace_back(std::stoi(fd.path().filename().string()), std::move(target));
  }
  return files;
}

}  // namespace proc
