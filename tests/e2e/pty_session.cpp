#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lexvocab-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  return pattern;
}

// The program's environment: what the brief terminal needs and nothing of
// the test runner's locale, plus the sanitizers' settings when present.
std::vector<std::string> child_environment(const std::filesystem::path& home) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                  "HOME=" + home.string()};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

}  // namespace

std::string ExitStatus::describe() const {
  if (exited) return "exited with status " + std::to_string(code);
  if (signaled) return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "still running";
}

std::ostream& operator<<(std::ostream& os, const ScreenPos& p) {
  return os << "column " << p.column << ", row " << p.row;
}

PtySession::PtySession(int columns, int rows) : dir_(make_temp_dir()), screen_(columns, rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  close_on_exec(master_);
  close_on_exec(slave_);
  if (tcgetattr(slave_, &modes_before_) != 0) fail("tcgetattr");

  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  const std::string binary = LEXVOCAB_BINARY;
  std::vector<std::string> env = child_environment(dir_);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = "lexvocab";
  char* argv[] = {arg0.data(), nullptr};
  const std::string dir = dir_.string();

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv, envp.data());
    static constexpr char kMessage[] = "exec of lexvocab failed\r\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(127);
  }
  last_output_ = std::chrono::steady_clock::now();
  reader_ = std::thread([this] { pump(); });
}

PtySession::~PtySession() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  reader_.join();
  if (slave_ >= 0) close(slave_);
  close(master_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void PtySession::pump() {
  char buffer[4096];
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    std::string replies;
    {
      std::lock_guard lock(mutex_);
      if (n <= 0) {
        // EIO: the last slave descriptor is closed and everything is read.
        eof_ = true;
        changed_.notify_all();
        return;
      }
      screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      replies = screen_.take_replies();
      last_output_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    if (!replies.empty()) (void)!write(master_, replies.data(), replies.size());
  }
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("write to the terminal");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::signal(int sig) {
  if (::kill(pid_, sig) != 0) fail("kill");
}

bool PtySession::wait_until(const std::function<bool(const VtermScreen&)>& done,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  // The wake-ups come from the reader; the short slice also covers a state
  // that is already there, and a program that has gone quiet.
  while (!done(screen_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    changed_.wait_for(lock, 20ms);
  }
  return true;
}

bool PtySession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&](const VtermScreen& s) { return s.row(row - 1) == text; }, timeout);
}

void PtySession::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_output_ >= quiet || now >= deadline || eof_) return;
    changed_.wait_for(lock, quiet - (now - last_output_));
  }
}

void PtySession::reap(int status) {
  ExitStatus s;
  s.exited = WIFEXITED(status);
  s.code = s.exited ? WEXITSTATUS(status) : -1;
  s.signaled = WIFSIGNALED(status);
  s.signal = s.signaled ? WTERMSIG(status) : 0;
  status_ = s;
  // The modes as the program left them; then the last slave descriptor
  // goes, so the reader sees the end once the output is all read.
  tcgetattr(slave_, &modes_after_);
  close(slave_);
  slave_ = -1;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kTimeout, [this] { return eof_; });
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reap(status);
      return status_;
    }
    if (r < 0 && errno != EINTR) fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

bool PtySession::running() {
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reap(status);
    return false;
  }
  return true;
}

std::string PtySession::row(int row) {
  std::lock_guard lock(mutex_);
  return screen_.row(row - 1);
}

std::vector<std::string> PtySession::rows() {
  std::lock_guard lock(mutex_);
  return screen_.all_rows();
}

ScreenPos PtySession::cursor() {
  std::lock_guard lock(mutex_);
  const TermPos p = screen_.cursor();
  return {p.x + 1, p.y + 1};
}

bool PtySession::cursor_visible() {
  std::lock_guard lock(mutex_);
  return screen_.cursor_visible();
}

bool PtySession::autowrap() {
  std::lock_guard lock(mutex_);
  return screen_.autowrap();
}

std::string PtySession::dump() {
  std::lock_guard lock(mutex_);
  return screen_.dump();
}

termios PtySession::modes_now() const {
  if (slave_ < 0) return modes_after_;
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::string modes_difference(const termios& before, const termios& after) {
  std::ostringstream out;
  out << std::hex;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << ": 0x" << a << " before, 0x" << b << " after\n";
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  out << std::dec;
  for (int i = 0; i < NCCS; ++i)
    if (before.c_cc[i] != after.c_cc[i])
      out << "c_cc[" << i << "]: " << int{before.c_cc[i]} << " before, " << int{after.c_cc[i]} << " after\n";
  return out.str();
}

std::vector<std::string> screen_fixture(std::string_view name) {
  const std::filesystem::path path = std::filesystem::path(LEXVOCAB_E2E_SCREENS) / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  return rows;
}

std::string compare_rows(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::string out = "rows expected; one seen otherwise is marked ! and shown below it\n";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    const std::string n = std::to_string(i + 1);
    out += (w == g ? "  " : "! ") + std::string(3 - n.size(), ' ') + n + " [" + w + "]";
    if (w != g) out += "\n         seen [" + g + "]";
    out += "\n";
  }
  return out;
}
