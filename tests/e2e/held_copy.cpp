#include "held_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "exit_status.h"
#include "launch.h"
#include "proc_probes.h"

namespace {

// It reads errno, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Reads `fd` into `seen` until a line holds `text`; false at the end of
// the output or after `timeout`.
bool read_until_line_with(int fd, std::string& seen, std::string_view text, std::chrono::milliseconds timeout) {
  // One fixed deadline for the whole wait, so that neither interrupted calls nor output arriving
  // in pieces can extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Only finished lines are searched: after "a\natta" that is just "a", and the loop reads on
    // until the second line has its newline.
    const auto line_end = seen.rfind('\n');
    if (line_end != std::string::npos && seen.substr(0, line_end).find(text) != std::string::npos) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[512];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    seen.append(chunk, static_cast<std::size_t>(n));
  }
}

// Looks again every millisecond until `holds` says so; false when
// `timeout` passes first.
template <class Holds>
bool comes_within(std::chrono::milliseconds timeout, Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

// The path is resolved because held_now compares it with the targets of the program's open files.
HeldCopy::HeldCopy(pid_t pid, const std::filesystem::path& word_file)
    : pid_(pid), word_file_(std::filesystem::weakly_canonical(word_file)) {
  if (std::string(LEXVOCAB_STRACE).empty())
    throw std::runtime_error("strace is not installed (tools/install-deps.sh installs it)");
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) fail("pipe");
  // Without this flag a program started later could inherit the write end, and the end of strace's
  // output would go unseen.
  for (const int end : ends) fcntl(end, F_SETFD, FD_CLOEXEC);
  Command c;
  c.binary = LEXVOCAB_STRACE;
  c.name = "strace";
  // -P: only the calls on the word file; the delay outlasts any test, and
  // the release ends it.
  c.args = {"-p", std::to_string(pid),
            "-o", "/dev/null",
            "-P", word_file_.string(),
            "-e", "trace=copy_file_range,read",
            "-e", "inject=copy_file_range,read:delay_enter=3600s"};
  c.env = caller_environment();
  c.err = ends[1];
  strace_ = Launch(c).start();
  // Our own write end must go too, or a strace that dies early would never give end of file and
  // the wait would run to its timeout.
  close(ends[1]);
  said_ = ends[0];
  // strace says so once it has seized the program and interrupted it: from
  // then on no call of the program passes unseen.
  if (!read_until_line_with(said_, messages_, "attached", kE2eTimeout)) {
    // A constructor that throws gets no destructor call, so strace and the pipe are cleaned up
    // here.
    release();
    throw std::runtime_error("strace did not attach: " + messages_);
  }
}

HeldCopy::~HeldCopy() { release(); }

// May be called again, as the destructor does after a test's own release: both members are reset
// to -1. The check also keeps -1 away from kill, where it would mean every process we may signal.
void HeldCopy::release() {
  if (strace_ > 0) {
    ::kill(strace_, SIGKILL);
    wait_for_end(strace_);
    strace_ = -1;
  }
  if (said_ >= 0) {
    close(said_);
    said_ = -1;
  }
}

bool HeldCopy::held_now() const {
  // Lower-case t is a stop by a tracer; an ordinary job-control stop shows as T.
  if (proc::state(pid_) != 't') return false;
  const auto call = proc::blocked_in(pid_);
  if (!call) return false;
#ifdef SYS_copy_file_range
  const bool copy_call = call->number == SYS_copy_file_range || call->number == SYS_read;
#else
  const bool copy_call = call->number == SYS_read;
#endif
  if (!copy_call) return false;
  // The call reads the word file, and the copy is open beside it.
  bool reads_the_word_file = false;
  bool copy_open = false;
  // The closing slash keeps /tmp/ab/x from passing as a file in /tmp/a.
  const std::string folder = word_file_.parent_path().string() + "/";
  for (const auto& [fd, target] : proc::open_files(pid_)) {
    // Both calls take the descriptor they read from as their first argument.
    if (fd == call->first && target == word_file_) reads_the_word_file = true;
    // The copy has no name to look for, so any other open file under the folder counts as the
    // copy.
    if (target != word_file_ && target.string().starts_with(folder)) copy_open = true;
  }
  return reads_the_word_file && copy_open;
}

bool HeldCopy::wait_held(std::chrono::milliseconds timeout) {
  return comes_within(timeout, [this] { return held_now(); });
}

bool HeldCopy::wait_signal_waiting(std::chrono::milliseconds timeout) {
  return comes_within(timeout, [this] { return proc::signal_pending(pid_); });
}
