#include "editor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform.h"

// POSIX leaves declaring it to the program; glibc declares it too.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

// Whatever makes a value more than a command and its arguments.
constexpr std::string_view kShellCharacters = "|&;<>()$`\\\"'*?[#~=%\n";

std::string command_of(std::string_view value) {
  std::string run = std::string(value) + " \"$@\"";
  return value.find_first_of(kShellCharacters) == std::string_view::npos ? "exec " + run : run;
}

constexpr int kIgnored[] = {SIGINT, SIGQUIT};
constexpr int kPassedOn[] = {SIGTERM, SIGHUP};

volatile sig_atomic_t termination = 0;
void note_termination(int sig) { termination = sig; }
// Only wakes the wait.
void note_child(int) {}

// The signals' actions while the editor runs, put back at the end of the
// scope. SIGCHLD and the passed-on signals are blocked but in the wait, so
// none can come between the look at the flag and the wait.
class EditorSignals {
 public:
  explicit EditorSignals(const ProcessCalls& calls) : calls_(calls) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    for (const int sig : kPassedOn) sigaddset(&blocked, sig);
    calls_.signals->sigprocmask(SIG_BLOCK, &blocked, &old_mask_);
    wait_mask_ = old_mask_;
    sigdelset(&wait_mask_, SIGCHLD);
    sigemptyset(&child_defaults_);
    for (const int sig : kIgnored) set(sig, SIG_IGN, false);
    for (const int sig : kPassedOn) set(sig, note_termination, true);
    set(SIGCHLD, note_child, false);
    sigaddset(&child_defaults_, SIGCHLD);
  }
  ~EditorSignals() {
    for (const auto& [sig, action] : saved_) calls_.signals->sigaction(sig, &action, nullptr);
    calls_.signals->sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  EditorSignals(const EditorSignals&) = delete;
  EditorSignals& operator=(const EditorSignals&) = delete;

  const sigset_t& old_mask() const { return old_mask_; }
  const sigset_t& wait_mask() const { return wait_mask_; }
  const sigset_t& child_defaults() const { return child_defaults_; }

 private:
  // A signal ignored from the start stays ignored, for the editor too; a
  // passed-on one is then never waited for either.
  void set(int sig, void (*handler)(int), bool waited_for) {
    struct sigaction old {};
    calls_.signals->sigaction(sig, nullptr, &old);
    saved_[count_++] = {sig, old};
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    calls_.signals->sigaction(sig, &action, nullptr);
    sigaddset(&child_defaults_, sig);
    if (waited_for) sigdelset(&wait_mask_, sig);
  }

  const ProcessCalls& calls_;
  sigset_t old_mask_{};
  sigset_t wait_mask_{};
  sigset_t child_defaults_{};
  struct Saved {
    int sig;
    struct sigaction action;
  };
  Saved saved_[5]{};
  std::size_t count_ = 0;
};

// The terminal the program reads or writes as its foreground job, or -1:
// the editor's process group takes it over while it runs.
int foreground_terminal(const ProcessCalls& calls) {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (calls.tcgetpgrp(fd) == getpgrp()) return fd;
  return -1;
}

// Gives the terminal to `group`, as a shell gives it to a job and takes it
// back; from the background that needs SIGTTOU blocked.
void hand_terminal(const ProcessCalls& calls, int terminal, pid_t group) {
  if (terminal < 0) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  calls.signals->sigprocmask(SIG_BLOCK, &ttou, &before);
  calls.tcsetpgrp(terminal, group);
  calls.signals->sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The editor's process group, the terminal's foreground while it runs:
// the child takes the terminal itself before its exec where the C library
// can do that (glibc 2.35), so it never meets a terminal that is not yet
// its own; else the program hands it over at once, and continues whatever
// of the group stopped on the terminal before that.
#if LEXVOCAB_LINUX && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 35)
constexpr bool kChildTakesTheTerminal = true;
void take_terminal_in_child(posix_spawn_file_actions_t* actions, int terminal) {
  posix_spawn_file_actions_addtcsetpgrp_np(actions, terminal);
}
#else
constexpr bool kChildTakesTheTerminal = false;
void take_terminal_in_child(posix_spawn_file_actions_t*, int) {}
#endif

void give_terminal_to_editor(const ProcessCalls& calls, int terminal, pid_t group) {
  if (kChildTakesTheTerminal || terminal < 0) return;
  hand_terminal(calls, terminal, group);
  calls.signals->kill(-group, SIGCONT);
}

// The editor's group stopped (Ctrl-Z): the program stops too, with the
// terminal back, so that the shell sees its job stop; once continued, the
// editor gets the terminal again and goes on.
void stop_with_editor(const ProcessCalls& calls, int terminal, pid_t group) {
  hand_terminal(calls, terminal, getpgrp());
  calls.signals->kill(getpid(), SIGTSTP);
  hand_terminal(calls, terminal, group);
  calls.signals->kill(-group, SIGCONT);
}

}  // namespace

std::string editor_script(const char* visual, const char* editor) {
  for (const char* value : {visual, editor})
    if (value != nullptr && *value != '\0') return command_of(value);
  return R"(if command -v editor >/dev/null 2>&1; then exec editor "$@"; else exec vi "$@"; fi)";
}

bool EditorEnd::succeeded() const {
  return spawn_error == 0 && termination == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

EditorEnd run_editor(const std::string& script, const std::string& path, const ProcessCalls& calls) {
  termination = 0;
  const EditorSignals signals(calls);
  const int terminal = foreground_terminal(calls);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &signals.old_mask());
  posix_spawnattr_setsigdefault(&attributes, &signals.child_defaults());
  // A group of its own, so that a signal passed on reaches every process
  // its command starts, as a shell's job control has it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal >= 0) take_terminal_in_child(&actions, terminal);
  std::string shell = "sh", option = "-c", command = script, name = path;
  char* argv[] = {shell.data(), option.data(), command.data(), shell.data(), name.data(), nullptr};
  pid_t pid = -1;
  EditorEnd end;
  end.spawn_error = calls.spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (end.spawn_error != 0) return end;
  give_terminal_to_editor(calls, terminal, pid);
  for (;;) {
    const pid_t got = calls.waitpid(pid, &end.status, WNOHANG | WUNTRACED);
    if (got == pid && !WIFSTOPPED(end.status)) break;
    if (got < 0 && errno != EINTR) {
      end.spawn_error = errno;
      break;
    }
    if (got == pid && terminal >= 0) {
      const int stop = WSTOPSIG(end.status);
      // Stopped on a terminal that was not the group's: given it, and
      // continued.
      if (stop == SIGTTIN || stop == SIGTTOU) {
        hand_terminal(calls, terminal, pid);
        calls.signals->kill(-pid, SIGCONT);
      } else {
        stop_with_editor(calls, terminal, pid);
      }
      continue;
    }
    if (termination != 0 && end.termination == 0) {
      end.termination = termination;
      calls.signals->kill(-pid, end.termination);
      calls.signals->kill(-pid, SIGCONT);  // a stopped one would not take it
    }
    if (got == 0) calls.sigsuspend(&signals.wait_mask());
  }
  hand_terminal(calls, terminal, getpgrp());
  // What the command started and left behind may still write the text.
  end.others_remain = calls.signals->kill(-pid, 0) == 0;
  return end;
}
