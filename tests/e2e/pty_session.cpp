/*
 * Runs the program on a pseudo-terminal and lets a test type to it, watch its screen and look at
 * its process. The constructor opens the terminal pair, notes its modes, sets up the pump that
 * keeps the screen, and only then starts the process. Waits poll either the pumped screen or what
 * the kernel tells of the process, until a deadline. The session holds its own slave descriptor
 * until the program ends; after that, modes and flags come from saved copies. The e2e helpers at
 * the end turn these looks into test assertions.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "launch.h"

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

int open_or_fail(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("open " + path.string());
  return fd;
}

// The write end of a pipe with no reader left: every write to it fails
// with EPIPE, or ends the writer by SIGPIPE.
int closed_pipe_or_fail() {
  // Both ends start at -1. Closing the read end here, before the program has the write end, means
  // that even its first write finds no reader.
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) fail("pipe");
  close(ends[0]);
  close_on_exec(ends[1]);
  return ends[1];
}

// The program on the terminal `slave` in `dir`, with the environment the
// terminal needs and nothing of the test runner's locale, and the session's
// own changes.
Command command_of(const SessionOptions& options, const std::filesystem::path& dir, int slave) {
  Command c;
  c.binary = options.binary ? *options.binary : LEXVOCAB_BINARY;
  c.name = options.name;
  c.args = options.args;
  c.env = program_environment("C.UTF-8", dir);
  // The session's own variables are set after the defaults, which are already in c.env by then.
  for (const auto& [name, value] : options.env) set_variable(c.env, name, value);
  c.dir = dir;
  c.terminal = slave;
  // A stream that is not redirected gets the slave's own number, and close_redirections relies on
  // this to tell the two kinds apart.
  c.in = options.stdin_from ? open_or_fail(*options.stdin_from, O_RDONLY) : slave;
  c.out = options.stdout_to ? open_or_fail(*options.stdout_to, O_WRONLY | O_CREAT | O_TRUNC) : slave;
  // The closed pipe wins when stderr_to is set as well; that file is then not even created.
  c.err = options.stderr_to_closed_pipe ? closed_pipe_or_fail()
          : options.stderr_to           ? open_or_fail(*options.stderr_to, O_WRONLY | O_CREAT | O_TRUNC)
                                        : slave;
  c.ignored_signals = options.ignored_signals;
  c.file_size_limit = options.file_size_limit;
  c.traceable = true;  // for a copy held by strace (held_copy.h)
  return c;
}

// The files the standard streams were sent to, once the program has them.
void close_redirections(const Command& c) {
  // The terminal's descriptor must stay open, because the session still reads modes from it and
  // writes to it. Each redirection was opened separately, so none is closed twice.
  for (const int fd : {c.in, c.out, c.err})
    if (fd != c.terminal) close(fd);
}

}  // namespace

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

PtySession::PtySession(const SessionOptions& options) {
  // A folder given by the caller is used as it is, so two sessions can follow each other on the
  // same files; otherwise the session makes one of its own.
  if (options.dir) {
    dir_ = *options.dir;
  } else {
    own_dir_.emplace("e2e");
    dir_ = own_dir_->path();
  }
  const PtyPair pty = open_pty(options.columns, options.rows);
  // So that a program that stops reading fails a test instead of hanging it.
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  slave_ = pty.slave;
  // Read before the program starts, so that these are the modes it finds and has to give back.
  if (tcgetattr(slave_, &modes_before_) != 0) fail("tcgetattr");
  pump_ = std::make_unique<ScreenPump>(pty.master, options.columns, options.rows);
  const Launch launch(command_of(options, dir_, slave_));
  // The callback uses pump_ and slave_ through this, so both must be set before the process
  // exists.
  process_ = std::make_unique<ProgramProcess>(launch, options.job_control, [this] { keep_what_the_program_left(); });
  close_redirections(launch.command());
}

PtySession::~PtySession() {
  // The process goes first: ending it may still run keep_what_the_program_left, which needs the
  // pump and the slave. If that has run, slave_ is -1 and is not closed again.
  process_.reset();
  pump_.reset();
  if (slave_ >= 0) close(slave_);
}

// Runs once at the program's end. Modes and flags must be read before the close, and the close
// must come before the wait: the master sees no end of output while a slave descriptor is open.
void PtySession::keep_what_the_program_left() {
  tcgetattr(slave_, &modes_after_);
  flags_after_ = fcntl(slave_, F_GETFL);
  close(slave_);
  slave_ = -1;
  pump_->wait_for_end_of_output(kTimeout);
}

void PtySession::write_from_outside(std::string_view bytes) {
  if (slave_ < 0 || write(slave_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fail("write to the terminal from outside");
}

// The mark goes through the same terminal as the program's output and so queues behind it: once
// the output ends with the mark, what was written earlier has arrived too. Gives nothing if that
// does not happen within kTimeout.
std::optional<std::size_t> PtySession::bytes_written_up_to_a_mark() {
  // An operating system command that no terminal knows: the screen ignores it.
  constexpr std::string_view kMark = "\x1b]7771;lexvocab-test-mark\x07";
  write_from_outside(kMark);
  if (!pump_->wait_for_output_ending(kMark, kTimeout)) return std::nullopt;
  return pump_->bytes_written();
}

void PtySession::set_modes(const termios& modes) {
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) fail("tcsetattr");
}

// Rows count from 1 here and from 0 in VtermScreen: row 3 is looked up as 2.
bool PtySession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&](const VtermScreen& s) { return s.row(row - 1) == text; }, timeout);
}

bool PtySession::send_and_wait_read(std::string_view bytes, std::chrono::milliseconds timeout) {
  // The count is taken before sending, as the program may read the keys at once. With 1000 bytes
  // read so far and 3 sent, the wait is for 1003. Reads from files count as well, so this suits a
  // program that reads only its keys meanwhile.
  const long long wanted = bytes_read() + static_cast<long long>(bytes.size());
  send(bytes);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes_read() < wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool PtySession::wait_blocked_opening(int access, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Two looks in a row, so a call merely passing through does not count.
    bool seen = true;
    for (int look = 0; look < 2 && seen; ++look) {
      const auto call = blocked_in();
      // Only the access bits are compared: O_WRONLY | O_CREAT matches O_WRONLY.
      seen = call && call->number == SYS_openat && (call->third & O_ACCMODE) == access;
      if (seen && look == 0) std::this_thread::sleep_for(5ms);
    }
    if (seen) return true;
    if (std::chrono::steady_clock::now() >= deadline || !running()) return false;
    std::this_thread::sleep_for(2ms);
  }
}

bool PtySession::wait_blocked_in(long number, bool on_terminal, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Two looks in a row, so a call merely passing through does not count.
    bool seen = true;
    for (int look = 0; look < 2 && seen; ++look) {
      const auto call = blocked_in();
      // Descriptors 0 to 2 stand for the terminal by number alone, even if redirected. An openat
      // relative to the current folder has AT_FDCWD there, which is outside that range, so it
      // needs on_terminal false.
      const bool terminal = call && call->first >= 0 && call->first <= 2;
      seen = call && call->number == number && terminal == on_terminal;
      if (seen && look == 0) std::this_thread::sleep_for(5ms);
    }
    if (seen) return true;
    if (std::chrono::steady_clock::now() >= deadline || !running()) return false;
    std::this_thread::sleep_for(2ms);
  }
}

std::string PtySession::row(int row) {
  return pump_->look([row](const VtermScreen& s) { return s.row(row - 1); });
}

std::vector<std::string> PtySession::rows() {
  return pump_->look([](const VtermScreen& s) { return s.all_rows(); });
}

ScreenPos PtySession::cursor() {
  const TermPos p = pump_->look([](const VtermScreen& s) { return s.cursor(); });
  return {p.x + 1, p.y + 1};
}

bool PtySession::cursor_visible() {
  return pump_->look([](const VtermScreen& s) { return s.cursor_visible(); });
}

bool PtySession::autowrap() {
  return pump_->look([](const VtermScreen& s) { return s.autowrap(); });
}

std::string PtySession::dump() {
  return pump_->look([](const VtermScreen& s) { return s.dump(); });
}

termios PtySession::modes_now() const {
  if (slave_ < 0) return modes_after_;
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// These flags belong to the open file description, so a change made through a duplicate of slave_
// shows here too.
int PtySession::status_flags_now() const { return slave_ < 0 ? flags_after_ : fcntl(slave_, F_GETFL); }

// Empty when flags and control characters agree, which callers take as "restored".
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
  // Trailing blanks are cut. On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0,
  // leaving an empty row.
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
  // Fills up with empty rows, or drops those beyond `rows`.
  top.resize(static_cast<std::size_t>(rows));
  return top;
}

testing::AssertionResult shows(PtySession& s, const std::vector<std::string>& want, ScreenPos at,
                               std::chrono::milliseconds timeout) {
  const bool ok = s.wait_until(
      [&](const VtermScreen& t) {
        // Rows and cursor are compared in one look, so they belong to the same picture. Column 17,
        // row 1 becomes x 16, y 0.
        return t.all_rows() == want && t.cursor() == TermPos{at.column - 1, at.row - 1};
      },
      timeout);
  if (ok) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure()
                 << "\n"
                 << compare_rows(want, s.rows()) << "cursor: expected " << at << ", seen " << s.cursor();
  // A zero timeout only asks whether the program has ended, which often explains a wrong screen.
  if (const auto status = s.wait_exit(0ms)) failure << "\nthe program has ended: " << status->describe();
  return failure;
}

testing::AssertionResult exits_with(PtySession& s, int code) { return exited_with(s.wait_exit(), code); }

testing::AssertionResult killed_by(PtySession& s, int sig) { return ::killed_by(s.wait_exit(), sig); }

testing::AssertionResult modes_restored(const PtySession& s) {
  const std::string diff = modes_difference(s.modes_before(), s.modes_now());
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal modes differ from before the start:\n" << diff;
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory is listed in no set order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
