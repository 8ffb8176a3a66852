#include "run_lexvocab.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "exit_status.h"
#include "launch.h"
#include "openpty.h"
#include "temp_dir.h"

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void make_pipe(int ends[2]) {
  if (pipe(ends) != 0) fail("pipe");
  for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
}

// Feeds `input` to `to` and drains `from` until both are done.
void pump(int to, const std::string& input, std::vector<std::pair<int, std::string*>> from) {
  std::size_t sent = 0;
  if (to >= 0 && input.empty()) {
    close(to);
    to = -1;
  }
  if (to >= 0) fcntl(to, F_SETFL, O_NONBLOCK);
  for (;;) {
    std::vector<pollfd> fds;
    if (to >= 0) fds.push_back({to, POLLOUT, 0});
    for (const auto& [fd, text] : from) fds.push_back({fd, POLLIN, 0});
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    std::size_t i = 0;
    if (to >= 0) {
      if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
        const ssize_t n = write(to, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // the program stopped reading
        if (sent == input.size()) {
          close(to);
          to = -1;
        }
      }
      i = 1;
    }
    for (auto it = from.begin(); it != from.end(); ++i) {
      if (fds[i].revents == 0) {
        ++it;
        continue;
      }
      char chunk[65536];
      const ssize_t n = read(it->first, chunk, sizeof chunk);
      if (n > 0) {
        it->second->append(chunk, static_cast<std::size_t>(n));
        ++it;
      } else if (n < 0 && errno == EINTR) {
        ++it;
      } else {
        close(it->first);
        it = from.erase(it);
      }
    }
  }
}

// The binary where nobody can run it: the build may be out of nobody's reach
// (a checkout in a home of mode 0700, as root's is), so nobody runs a copy in
// a folder of its own under the temporary directory, removed afterwards.
class CopyForNobody {
 public:
  explicit CopyForNobody(const std::filesystem::path& binary) {
    constexpr auto kRunnable = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                               std::filesystem::perms::others_exec;
    std::filesystem::permissions(folder_.path(), kRunnable);
    std::filesystem::copy_file(binary, path());
    std::filesystem::permissions(path(), kRunnable);
  }

  std::filesystem::path path() const { return folder_.path() / "lexvocab"; }

 private:
  TempDir folder_{"bin"};
};

}  // namespace

Outcome run_lexvocab(const std::filesystem::path& dir, const Invocation& how) {
  std::optional<CopyForNobody> copy;
  if (how.as_nobody && geteuid() == 0) copy.emplace(how.binary);
  Command c;
  c.binary = copy ? copy->path() : how.binary;
  c.name = c.binary.string();
  c.args = how.args;
  c.env = program_environment(how.utf8 ? "C.UTF-8" : "C");
  for (const auto& [name, value] : how.env) {
    const std::string prefix = name + "=";  // clang 14 cannot capture a structured binding
    std::erase_if(c.env, [&prefix](const std::string& e) { return e.starts_with(prefix); });
    c.env.push_back(prefix + value);
  }
  c.dir = dir;
  c.file_size_limit = how.file_size_limit;
  c.as_nobody = how.as_nobody;

  Outcome outcome;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  int master = -1, slave = -1;
  termios before{};
  if (how.terminal_input) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);
    c.in = slave;
  } else if (!how.input_file.empty()) {
    c.in = open(how.input_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.in < 0) fail("open " + how.input_file);
  } else if (!how.input_closed) {
    make_pipe(in);
    c.in = in[0];
  }
  if (!how.error_closed) {
    make_pipe(err);
    c.err = err[1];
  }
  if (how.output == Invocation::Output::Caught) {
    make_pipe(out);
    c.out = out[1];
  } else if (how.output == Invocation::Output::ClosedPipe) {
    make_pipe(out);
    c.out = out[1];
    close(out[0]);
    out[0] = -1;
  } else if (how.output == Invocation::Output::DevFull) {
    c.out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (c.out < 0) fail("open /dev/full");
  }

  const pid_t pid = Launch(c).start();
  if (c.out >= 0) close(c.out);
  if (c.err >= 0) close(c.err);
  if (!how.input_file.empty()) close(c.in);
  std::vector<std::pair<int, std::string*>> from;
  if (err[0] >= 0) from.emplace_back(err[0], &outcome.err);
  if (out[0] >= 0) from.emplace_back(out[0], &outcome.out);
  if (how.terminal_input) {
    // Typed, then Ctrl-D at the start of a line: the end of the input.
    std::string typed = how.input;
    if (!typed.empty() && typed.back() != '\n') typed += '\n';
    typed += '\x04';
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) fail("write pty");
    pump(-1, "", from);
  } else {
    if (in[0] >= 0) close(in[0]);
    // The program may stop reading before its input ends (a word refused
    // early): the rest of the input is then dropped, and the test goes on.
    signal(SIGPIPE, SIG_IGN);
    pump(in[1], how.input, from);
  }
  const ExitStatus end = wait_for_end(pid);
  outcome.status = end.exited ? end.code : 128 + end.signal;
  if (how.terminal_input) {
    termios after{};
    tcgetattr(slave, &after);
    outcome.terminal_modes_kept =
        after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag;
    // What the terminal shows: its own echo of what was typed, and anything
    // the program wrote to it.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;)
      outcome.terminal.append(chunk, static_cast<std::size_t>(n));
    close(master);
    close(slave);
  }
  return outcome;
}
