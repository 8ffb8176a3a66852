/*
 * Decodes waitpid's status word and waits for a child, either for good or by polling up to a
 * deadline. Both waits reap the child, so once one has given a status, that pid must not be waited
 * for again.
 */
#include "exit_status.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

ExitStatus ExitStatus::of(int wait_status) {
  ExitStatus s;
  s.exited = WIFEXITED(wait_status);
  // The code and the signal mean something only after their own test; otherwise -1 and 0 stay,
  // which match no real end.
  s.code = s.exited ? WEXITSTATUS(wait_status) : -1;
  s.signaled = WIFSIGNALED(wait_status);
  s.signal = s.signaled ? WTERMSIG(wait_status) : 0;
  return s;
}

std::string ExitStatus::describe() const {
  if (exited) return "exited with status " + std::to_string(code);
  if (signaled) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "still running";
}

ExitStatus wait_for_end(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  return ExitStatus::of(status);
}

std::optional<ExitStatus> end_within(int pid, std::chrono::milliseconds limit) {
  for (const auto give_up = std::chrono::steady_clock::now() + limit;;) {
    int status = 0;
    // Polled before the clock is read, so even a limit of 0 notices a child that has already
    // ended.
    if (waitpid(pid, &status, WNOHANG) == pid) return ExitStatus::of(status);
    if (std::chrono::steady_clock::now() >= give_up) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
