/*
 * Prepares a program's strings, pointers and environment in the parent, then forks and turns the
 * child into that program. The constructor does the allocating, start() forks, and
 * become_program() sets up streams, signals, limits, folder and user in that order before the
 * exec. The helpers below it make a pseudo-terminal whose ends can serve as streams, build or edit
 * environments for a Command, and look programs up on PATH.
 */
#include "launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "openpty.h"

// glibc declares it with _GNU_SOURCE; macOS and the BSDs declare it nowhere.
extern char** environ;  // NOLINT(readability-redundant-declaration)

Launch::Launch(Command command)
    : command_(std::move(command)), binary_(command_.binary.string()), dir_(command_.dir.string()) {
  args_.push_back(command_.name);
  args_.insert(args_.end(), command_.args.begin(), command_.args.end());
  // Pointers are taken after args_ is complete, since a later insertion could move the strings and
  // leave argv_ dangling. Copying is deleted for the same reason.
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (std::string& e : command_.env) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

pid_t Launch::start() const {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    if (command_.terminal >= 0) lead_new_session_on(command_.terminal);
    // Does not return, so what follows runs in the parent alone.
    become_program();
  }
  return child;
}

namespace {

void take_as(int fd, int standard) {
  // The duplicate does not carry close-on-exec, so an end from open_pty() survives the exec as a
  // standard stream.
  if (fd >= 0)
    dup2(fd, standard);
  else
    close(standard);
}

}  // namespace

void Launch::become_program() const {
  const Command& c = command_;
  take_as(c.in, STDIN_FILENO);
  take_as(c.out, STDOUT_FILENO);
  take_as(c.err, STDERR_FILENO);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // An exec resets caught signals but keeps ignored ones, so those the caller ignores must be
  // reset here. SIGKILL and SIGSTOP refuse the change, which does no harm.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  for (const int sig : c.ignored_signals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  // The blocked set also passes through an exec.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An end by SIGQUIT or a crash leaves no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (c.file_size_limit) {
    const rlimit size{*c.file_size_limit, *c.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &size);
  }
  // Entered before the user is dropped, so with the caller's rights; a relative binary path is
  // then looked up from this folder.
  if (!dir_.empty() && chdir(dir_.c_str()) != 0) _exit(126);
  // The group goes first: after setuid the process would no longer have the right to change it.
  if (c.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
#if defined(__linux__) && defined(PR_SET_PTRACER)
  // Without Yama there is nothing to allow, and the call fails harmlessly.
  if (c.traceable) prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
  execve(binary_.c_str(), argv_.data(), envp_.data());
  static constexpr char kMessage[] = "exec failed\r\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  // Unlike exit, this neither runs the caller's exit handlers nor flushes stdio buffers copied by
  // the fork.
  _exit(127);
}

void lead_new_session_on(int terminal) {
  // A terminal can be claimed only by a session leader that has none yet, so this comes before the
  // ioctl.
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
}

PtyPair open_pty(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  PtyPair pty;
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  for (const int end : {pty.master, pty.slave}) fcntl(end, F_SETFD, fcntl(end, F_GETFD) | FD_CLOEXEC);
  return pty;
}

std::vector<std::string> program_environment(const std::string& lang, const std::filesystem::path& home) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=" + lang, "PATH=/usr/bin:/bin"};
  if (!home.empty()) env.push_back("HOME=" + home.string());
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

std::vector<std::string> caller_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

void set_variable(std::vector<std::string>& env, const std::string& name, const std::optional<std::string>& value) {
  // With the '=' included, setting LANG leaves an entry such as LANGUAGE=en alone.
  const std::string prefix = name + "=";
  std::erase_if(env, [&prefix](const std::string& e) { return e.starts_with(prefix); });
  if (value) env.push_back(prefix + *value);
}

std::filesystem::path on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (name.find('/') != std::string::npos || path == nullptr) return name;
  const std::string dirs = path;
  // An empty entry means the current folder. In "/bin:" the first round ends at 4 and the next
  // starts at 5, equal to the size, so the <= still lets the empty last entry be tried as ".".
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::filesystem::path candidate =
        std::filesystem::path(end == start ? "." : dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}
