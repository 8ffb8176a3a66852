#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "linux_proc.h"
#include "openpty.h"

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lexvocab-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  return pattern;
}

// The program's environment: what the brief terminal needs and nothing of
// the test runner's locale, plus the sanitizers' settings when present, and
// the session's own changes.
std::vector<std::string> child_environment(const std::filesystem::path& home, const SessionOptions& options) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + home.string()};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  for (const auto& [name, value] : options.env) {
    const std::string prefix = name + "=";  // clang 14 cannot capture a structured binding
    std::erase_if(env, [&prefix](const std::string& e) { return e.starts_with(prefix); });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

int open_or_fail(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("open " + path.string());
  return fd;
}

// The write end of a pipe with no reader left: every write to it fails
// with EPIPE, or ends the writer by SIGPIPE.
int closed_pipe_or_fail() {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) fail("pipe");
  close(ends[0]);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return ends[1];
}

// Everything the program's process needs between fork and exec, made
// beforehand: only async-signal-safe calls are allowed there.
struct Launch {
  std::string binary;
  std::vector<std::string> env;
  std::vector<char*> envp;
  std::vector<std::string> args;  // the program's name first
  std::vector<char*> argv;
  std::string dir;
  int slave = -1;
  int in = -1, out = -1, err = -1;  // the terminal unless redirected
  std::vector<int> ignored;
  std::optional<rlim_t> file_size_limit;
};

[[noreturn]] void become_program(const Launch& l) {
  dup2(l.in, STDIN_FILENO);
  dup2(l.out, STDOUT_FILENO);
  dup2(l.err, STDERR_FILENO);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  for (const int sig : l.ignored) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An end by SIGQUIT or a crash leaves no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (l.file_size_limit) {
    const rlimit size{*l.file_size_limit, *l.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &size);
  }
  if (chdir(l.dir.c_str()) != 0) _exit(126);
  execve(l.binary.c_str(), l.argv.data(), l.envp.data());
  static constexpr char kMessage[] = "exec of lexvocab failed\r\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(127);
}

void write_record(int fd, const void* data, std::size_t size) {
  // Records are far below PIPE_BUF, so each write is whole.
  while (write(fd, data, size) < 0 && errno == EINTR) {
  }
}

// The two ends of a pseudo-terminal, neither inherited by the program's exec.
struct Pty {
  int master = -1;
  int slave = -1;
};

Pty open_pty(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  Pty pty;
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0) fail("openpty");
  close_on_exec(pty.master);
  close_on_exec(pty.slave);
  // So that a program that stops reading fails a test instead of hanging it.
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return pty;
}

Launch launch_of(const SessionOptions& options, const std::filesystem::path& dir, int slave) {
  Launch l;
  l.binary = LEXVOCAB_BINARY;
  l.env = child_environment(dir, options);
  for (std::string& e : l.env) l.envp.push_back(e.data());
  l.envp.push_back(nullptr);
  l.args.emplace_back("lexvocab");
  l.args.insert(l.args.end(), options.args.begin(), options.args.end());
  for (std::string& a : l.args) l.argv.push_back(a.data());
  l.argv.push_back(nullptr);
  l.dir = dir.string();
  l.slave = slave;
  l.in = options.stdin_from ? open_or_fail(*options.stdin_from, O_RDONLY) : slave;
  l.out = options.stdout_to ? open_or_fail(*options.stdout_to, O_WRONLY | O_CREAT | O_TRUNC) : slave;
  l.err = options.stderr_to_closed_pipe ? closed_pipe_or_fail()
          : options.stderr_to           ? open_or_fail(*options.stderr_to, O_WRONLY | O_CREAT | O_TRUNC)
                                        : slave;
  l.ignored = options.ignored_signals;
  l.file_size_limit = options.file_size_limit;
  return l;
}

// The files the standard streams were sent to, once the program has them.
void close_redirections(const Launch& l) {
  for (const int fd : {l.in, l.out, l.err})
    if (fd != l.slave) close(fd);
}

// In a child: a new session whose controlling terminal is the slave.
void lead_new_session(const Launch& l) {
  setsid();
  ioctl(l.slave, TIOCSCTTY, 0);
}

// The program as the leader of its own session on the terminal.
pid_t start_program(const Launch& l) {
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    lead_new_session(l);
    become_program(l);
  }
  return child;
}

// A change of the job's state as waitpid reports it, with its usage: the
// record the leader sends through the report pipe.
struct JobReport {
  int status = 0;
  rusage usage{};
};

// In the job's child: its own process group, made the terminal's foreground
// job before it runs, so that setting the modes does not stop it.
[[noreturn]] void become_foreground_job(const Launch& l, int report) {
  close(report);
  setpgid(0, 0);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
  tcsetpgrp(l.slave, getpid());
  become_program(l);
}

// The session leader, standing for the shell: it keeps only what it needs,
// so that closing the master really hangs the terminal up, starts the
// program as its job, and reports the job's pid, then every change of its
// state, until it ends.
[[noreturn]] void lead_job(const Launch& l, int report, int max_fd) {
  for (int fd = 3; fd < max_fd; ++fd)
    if (fd != report && fd != l.slave && fd != l.in && fd != l.out && fd != l.err) close(fd);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  ::signal(SIGHUP, SIG_IGN);  // it must live to report the program's end
  const pid_t job = fork();
  if (job == 0) become_foreground_job(l, report);
  if (job > 0) setpgid(job, job);
  write_record(report, &job, sizeof job);
  if (job < 0) _exit(1);
  close(l.slave);
  for (;;) {
    JobReport r;
    if (wait4(job, &r.status, WUNTRACED | WCONTINUED, &r.usage) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    write_record(report, &r, sizeof r);
    if (WIFEXITED(r.status) || WIFSIGNALED(r.status)) _exit(0);
  }
}

struct LeaderAndJob {
  pid_t leader = -1;
  pid_t job = -1;
  int reports = -1;  // non-blocking: the leader's reports of the job's state
};

// The program as a job of a session leader, so that stop signals really stop it.
LeaderAndJob start_under_job_control_leader(const Launch& l) {
  int report[2] = {-1, -1};
  if (pipe(report) != 0) fail("pipe");
  close_on_exec(report[0]);
  close_on_exec(report[1]);
  // Worked out before the fork: the child may only make async-signal-safe calls.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const int max_fd =
      files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : static_cast<int>(files.rlim_cur);
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    lead_new_session(l);
    lead_job(l, report[1], max_fd);
  }
  close(report[1]);
  LeaderAndJob started{child, -1, report[0]};
  if (read(started.reports, &started.job, sizeof started.job) != static_cast<ssize_t>(sizeof started.job) ||
      started.job < 0)
    fail("job start");
  fcntl(started.reports, F_SETFL, O_NONBLOCK);
  return started;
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

namespace {
SessionOptions of_size(int columns, int rows) {
  SessionOptions options;
  options.columns = columns;
  options.rows = rows;
  return options;
}
}  // namespace

PtySession::PtySession(int columns, int rows) : PtySession(of_size(columns, rows)) {}

PtySession::PtySession(const SessionOptions& options)
    : dir_(options.dir ? *options.dir : make_temp_dir()),
      own_dir_(!options.dir),
      screen_(std::make_unique<VtermScreen>(options.columns, options.rows)) {
  const Pty pty = open_pty(options.columns, options.rows);
  master_ = pty.master;
  slave_ = pty.slave;
  if (tcgetattr(slave_, &modes_before_) != 0) fail("tcgetattr");
  const Launch l = launch_of(options, dir_, slave_);
  if (options.job_control) {
    const LeaderAndJob started = start_under_job_control_leader(l);
    leader_ = started.leader;
    pid_ = started.job;
    status_pipe_ = started.reports;
  } else {
    pid_ = start_program(l);
  }
  close_redirections(l);
  reader_ = std::thread([this] { pump(); });
}

PtySession::~PtySession() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    if (leader_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  if (leader_ > 0) {
    int status = 0;
    waitpid(leader_, &status, 0);
  }
  if (status_pipe_ >= 0) close(status_pipe_);
  stop_reader();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  std::error_code ignored;
  if (own_dir_) std::filesystem::remove_all(dir_, ignored);
}

void PtySession::stop_reader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (reader_.joinable()) reader_.join();
}

void PtySession::pump() {
  char buffer[4096];
  for (;;) {
    bool paused;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      paused = paused_;
    }
    if (paused) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 20ms, [this] { return stop_ || !paused_; });
      continue;
    }
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    std::string replies;
    {
      // Read under the lock, so that what has left the terminal is always
      // on the screen for anyone holding it (see all_output_seen()).
      std::lock_guard lock(mutex_);
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // EIO: the last slave descriptor is closed and everything is read.
        eof_ = true;
        changed_.notify_all();
        return;
      }
      screen_->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      replies = screen_->take_replies();
      bytes_written_ += static_cast<std::size_t>(n);
    }
    changed_.notify_all();
    if (!replies.empty()) (void)!write(master_, replies.data(), replies.size());
  }
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal's input is full until the program reads.
      pollfd p{master_, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
      if (ready == 0)
        throw std::runtime_error("the program has not read its input for " + std::to_string(kTimeout.count()) + " s");
    } else if (n < 0 && errno != EINTR) {
      fail("write to the terminal");
    }
  }
}

void PtySession::signal(int sig) {
  if (::kill(pid_, sig) != 0) fail("kill");
}

void PtySession::resize(int columns, int rows) {
  std::lock_guard lock(mutex_);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // A new emulator of the new size, given the old picture as far as it
  // fits, with the modes the old one was in; whatever the program writes
  // from now on lands on it.
  const VtermScreen& old = *screen_;
  auto fresh = std::make_unique<VtermScreen>(columns, rows);
  std::string picture = "\x1b[?7l";
  for (int y = 0; y < std::min(rows, old.rows()); ++y) {
    picture += "\x1b[" + std::to_string(y + 1) + "H";
    for (int x = 0; x < std::min(columns, old.columns()); ++x) picture += old.cell(x, y);
  }
  const TermPos at = old.cursor();
  picture += "\x1b[" + std::to_string(std::min(at.y, rows - 1) + 1) + ";" +
             std::to_string(std::min(at.x, columns - 1) + 1) + "H";
  if (old.autowrap()) picture += "\x1b[?7h";
  if (!old.cursor_visible()) picture += "\x1b[?25l";
  fresh->feed(picture);
  fresh->take_replies();
  screen_ = std::move(fresh);
}

void PtySession::hang_up() {
  stop_reader();
  close(master_);
  master_ = -1;
  std::lock_guard lock(mutex_);
  eof_ = true;
}

void PtySession::write_from_outside(std::string_view bytes) {
  if (slave_ < 0 || write(slave_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fail("write to the terminal from outside");
}

void PtySession::set_modes(const termios& modes) {
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) fail("tcsetattr");
}

bool PtySession::wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  // The wake-ups come from the reader; the short slice also covers a state
  // that is already there, and a program that has gone quiet.
  while (!done(*screen_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    changed_.wait_for(lock, 20ms);
  }
  return true;
}

bool PtySession::all_output_seen() {
  std::lock_guard lock(mutex_);
  int waiting = 0;
  return master_ >= 0 && ioctl(master_, FIONREAD, &waiting) == 0 && waiting == 0;
}

bool PtySession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&](const VtermScreen& s) { return s.row(row - 1) == text; }, timeout);
}

bool PtySession::take_status(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool seen = false;
  while (!status_) {
    StatusRecord r;
    bool got = false;
    if (leader_ < 0) {
      const pid_t w = wait4(pid_, &r.status, WNOHANG | WUNTRACED | WCONTINUED, &r.usage);
      if (w < 0 && errno != EINTR) fail("wait4");
      got = w == pid_;
    } else {
      JobReport report;
      const ssize_t n = read(status_pipe_, &report, sizeof report);
      if (n == 0) throw std::runtime_error("the session leader ended without the program's status");
      if (n < 0 && errno != EAGAIN && errno != EINTR) fail("read the program's status");
      got = n == static_cast<ssize_t>(sizeof report);
      r = {report.status, report.usage};
    }
    if (got) {
      seen = true;
      if (WIFSTOPPED(r.status))
        ++stops_;
      else if (WIFCONTINUED(r.status))
        ++continues_;
      else
        reap(r);
      continue;  // there may be more
    }
    if (seen || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  return seen;
}

void PtySession::reap(const StatusRecord& record) {
  const int status = record.status;
  ExitStatus s;
  s.exited = WIFEXITED(status);
  s.code = s.exited ? WEXITSTATUS(status) : -1;
  s.signaled = WIFSIGNALED(status);
  s.signal = s.signaled ? WTERMSIG(status) : 0;
  status_ = s;
  usage_ = record.usage;
  if (leader_ > 0) {
    int ignored = 0;
    waitpid(leader_, &ignored, 0);  // it ends right after its report
    leader_ = 0;
  }
  // The modes as the program left them; then the last slave descriptor
  // goes, so the reader sees the end once the output is all read.
  tcgetattr(slave_, &modes_after_);
  flags_after_ = fcntl(slave_, F_GETFL);
  close(slave_);
  slave_ = -1;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kTimeout, [this] { return eof_ || paused_; });
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    take_status(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  return status_;
}

bool PtySession::running() {
  take_status(0ms);
  return !status_;
}

bool PtySession::wait_report(const std::size_t& reports, std::size_t& answered, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  take_status(0ms);
  while (reports == answered && !status_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    take_status(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  if (reports == answered) return false;
  answered = reports;
  return true;
}

bool PtySession::wait_stopped(std::chrono::milliseconds timeout) {
  return wait_report(stops_, stops_answered_, timeout);
}

bool PtySession::wait_continued(std::chrono::milliseconds timeout) {
  return wait_report(continues_, continues_answered_, timeout);
}

namespace {

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream in(proc_path(std::to_string(pid) + "/" + name));
  if (!in) throw std::runtime_error(std::string("cannot read /proc/PID/") + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::chrono::microseconds of(const timeval& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

std::chrono::microseconds PtySession::cpu_time() const {
  // The fields after the command name, which is in parentheses and may hold
  // blanks: state is field 3, utime 14 and stime 15.
  const std::string stat = proc_file(pid_, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
  if (f.size() < 13) throw std::runtime_error("short /proc/PID/stat");
  const long ticks = std::stol(f[11]) + std::stol(f[12]);
  return std::chrono::microseconds(ticks * 1'000'000 / sysconf(_SC_CLK_TCK));
}

std::chrono::microseconds PtySession::cpu_time_at_end() const {
  if (!status_) throw std::runtime_error("the program has not ended");
  return of(usage_.ru_utime) + of(usage_.ru_stime);
}

long PtySession::memory_kib(std::string_view field) const {
  std::istringstream status(proc_file(pid_, "status"));
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  throw std::runtime_error("no " + key + " in /proc/PID/status");
}

bool PtySession::send_and_wait_read(std::string_view bytes, std::chrono::milliseconds timeout) {
  const long long wanted = bytes_read() + static_cast<long long>(bytes.size());
  send(bytes);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes_read() < wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::size_t PtySession::bytes_written() {
  std::lock_guard lock(mutex_);
  return bytes_written_;
}

std::optional<PtySession::Syscall> PtySession::blocked_in() const {
  // "running" while on a CPU; else the number and the arguments in hex.
  std::istringstream fields(proc_file(pid_, "syscall"));
  std::string number, first;
  fields >> number >> first;
  if (number.empty() || number == "running" || number == "-1") return std::nullopt;
  return Syscall{std::stol(number), first.empty() ? -1 : static_cast<long long>(std::stoull(first, nullptr, 16))};
}

bool PtySession::wait_blocked_in(long number, bool on_terminal, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Two looks in a row, so a call merely passing through does not count.
    bool seen = true;
    for (int look = 0; look < 2 && seen; ++look) {
      const auto call = blocked_in();
      const bool terminal = call && call->first >= 0 && call->first <= 2;
      seen = call && call->number == number && terminal == on_terminal;
      if (seen && look == 0) std::this_thread::sleep_for(5ms);
    }
    if (seen) return true;
    if (std::chrono::steady_clock::now() >= deadline || !running()) return false;
    std::this_thread::sleep_for(2ms);
  }
}

long long PtySession::bytes_read() const {
  std::istringstream io(proc_file(pid_, "io"));
  for (std::string line; std::getline(io, line);)
    if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
  throw std::runtime_error("no rchar in /proc/PID/io");
}

void PtySession::pause_reading() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void PtySession::resume_reading() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

std::string PtySession::row(int row) {
  std::lock_guard lock(mutex_);
  return screen_->row(row - 1);
}

std::vector<std::string> PtySession::rows() {
  std::lock_guard lock(mutex_);
  return screen_->all_rows();
}

ScreenPos PtySession::cursor() {
  std::lock_guard lock(mutex_);
  const TermPos p = screen_->cursor();
  return {p.x + 1, p.y + 1};
}

bool PtySession::cursor_visible() {
  std::lock_guard lock(mutex_);
  return screen_->cursor_visible();
}

bool PtySession::autowrap() {
  std::lock_guard lock(mutex_);
  return screen_->autowrap();
}

std::string PtySession::dump() {
  std::lock_guard lock(mutex_);
  return screen_->dump();
}

termios PtySession::modes_now() const {
  if (slave_ < 0) return modes_after_;
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

int PtySession::status_flags_now() const { return slave_ < 0 ? flags_after_ : fcntl(slave_, F_GETFL); }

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

namespace e2e {

std::vector<std::string> menu() { return screen_fixture("menu.txt"); }

std::vector<std::string> screen_of(std::vector<std::string> top, int rows) {
  top.resize(static_cast<std::size_t>(rows));
  return top;
}

testing::AssertionResult shows(PtySession& s, const std::vector<std::string>& want, ScreenPos at) {
  const bool ok = s.wait_until([&](const VtermScreen& t) {
    return t.all_rows() == want && t.cursor() == TermPos{at.column - 1, at.row - 1};
  });
  if (ok) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure()
                 << "\n"
                 << compare_rows(want, s.rows()) << "cursor: expected " << at << ", seen " << s.cursor();
  if (const auto status = s.wait_exit(0ms)) failure << "\nthe program has ended: " << status->describe();
  return failure;
}

testing::AssertionResult exits_with(PtySession& s, int code) {
  const auto status = s.wait_exit();
  if (!status) return testing::AssertionFailure() << "still running after " << PtySession::kTimeout.count() << " s";
  if (status->exited && status->code == code) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status->describe() << ", expected exit status " << code;
}

testing::AssertionResult killed_by(PtySession& s, int sig) {
  const auto status = s.wait_exit();
  if (!status) return testing::AssertionFailure() << "still running after " << PtySession::kTimeout.count() << " s";
  if (status->signaled && status->signal == sig) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status->describe() << ", expected to be killed by signal " << sig << " ("
                                     << strsignal(sig) << ")";
}

testing::AssertionResult modes_restored(const PtySession& s) {
  const std::string diff = modes_difference(s.modes_before(), s.modes_now());
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal modes differ from before the start:\n" << diff;
}

OwnDir::OwnDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lexvocab-own-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

OwnDir::~OwnDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
