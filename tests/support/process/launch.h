#pragma once
// Starts a program as a shell would: every signal at its default and none
// blocked (unless asked to be ignored, as nohup leaves them), no core file,
// the standard streams and the environment given, in a given folder,
// optionally the leader of a new session on a terminal. Shared by the
// tests, the benchmarks and the screenshot tool, so each starts the
// program the same way.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct Command {
  std::filesystem::path binary;
  std::string name = "lexvocab";  // argv[0]
  std::vector<std::string> args;  // after the name
  std::vector<std::string> env;   // the whole environment
  std::filesystem::path dir;      // where it runs; empty: where the caller is
  // Standard input, output and error; -1 leaves that one closed.
  int in = -1;
  int out = -1;
  int err = -1;
  // A terminal that becomes the controlling terminal of a new session the
  // program leads; -1 leaves it in the caller's session.
  int terminal = -1;
  std::vector<int> ignored_signals;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE
  // Runs as nobody when started as root, so that permissions count.
  bool as_nobody = false;
  // Any process of the caller's user may attach to it (strace -p), even
  // where Linux's Yama lets a process trace only its own descendants.
  bool traceable = false;
};

// A command made ready before the fork: the child may only make
// async-signal-safe calls until it execs, so every string and array is
// built here.
class Launch {
 public:
  explicit Launch(Command command);
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // Forks; the child leads a new session on the terminal if one is given,
  // then becomes the program. The child's pid.
  pid_t start() const;
  // In a child already forked (which has set up its session itself):
  // becomes the program. Exit status 126 when the folder cannot be entered,
  // 125 when the user cannot be dropped, 127 when the exec fails.
  [[noreturn]] void become_program() const;

  const Command& command() const { return command_; }

 private:
  Command command_;
  std::string binary_;
  std::string dir_;
  std::vector<std::string> args_;  // the name first
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// In a child: a new session whose controlling terminal is `terminal`.
void lead_new_session_on(int terminal);

// A new pseudo-terminal of the given size; neither end is inherited by an
// exec.
struct PtyPair {
  int master = -1;
  int slave = -1;
};
PtyPair open_pty(int columns, int rows);

// What the tests give the program: the terminal type, the locale `lang`,
// a short PATH, HOME when `home` is given, and the sanitizers' settings
// when the caller has them, nothing else of the caller's.
std::vector<std::string> program_environment(const std::string& lang, const std::filesystem::path& home = {});
// The caller's own environment, as a benchmark runs the program.
std::vector<std::string> caller_environment();
// Sets `name` to `value` in `env`, or removes it when there is no value.
void set_variable(std::vector<std::string>& env, const std::string& name, const std::optional<std::string>& value);

// `name` as execvp would find it on the caller's PATH (unchanged if it
// holds a '/' or is found nowhere).
std::filesystem::path on_path(const std::string& name);
