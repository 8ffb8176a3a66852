// The editor run on a file: the command the variables give, through the
// shell, with Ctrl-C and Ctrl-\ left to it and a SIGTERM passed on, and
// every signal's action as it was afterwards.

#include "editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "whole_files.h"

namespace {

class Editor : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/lexvocab-editor-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    text_ = (dir_ / "w.dat-abcdef.txt").string();
    put_bytes(text_, "cat\ndog\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // An editor of its own: a shell script with these lines.
  std::string script(const std::string& name, const std::string& body) {
    const std::filesystem::path path = dir_ / name;
    put_bytes(path, "#!/bin/sh\n" + body, 0755);
    return path.string();
  }
  EditorEnd run(const char* visual, const char* editor = nullptr) {
    return run_editor(editor_script(visual, editor), text_);
  }

  std::filesystem::path dir_;
  std::string text_;
};

TEST_F(Editor, VisualComesFirstThenEditor) {
  const std::string changes = script("changes.sh", "sed -i s/cat/emu/ \"$1\"\n");
  const std::string fails = script("fails.sh", "exit 1\n");
  EXPECT_TRUE(run(changes.c_str(), fails.c_str()).succeeded());
  EXPECT_EQ(bytes_of(text_), "emu\ndog\n");
  EXPECT_FALSE(run("", fails.c_str()).succeeded()) << "an empty VISUAL counts as unset";
}

// A value is a shell command: arguments, and more than one command, work.
TEST_F(Editor, AValueWithArgumentsOrShellWords) {
  EXPECT_TRUE(run("sed -i s/dog/fox/").succeeded());
  EXPECT_EQ(bytes_of(text_), "cat\nfox\n");
  EXPECT_TRUE(run("true; sed -i '1d'").succeeded());
  EXPECT_EQ(bytes_of(text_), "fox\n");
}

TEST_F(Editor, TheEditorsStatus) {
  const EditorEnd failed = run("exit 3;");
  EXPECT_FALSE(failed.succeeded());
  EXPECT_TRUE(WIFEXITED(failed.status));
  EXPECT_EQ(WEXITSTATUS(failed.status), 3);
  EXPECT_EQ(run("/no/such/editor").status, 127 << 8) << "the shell's status for a command it cannot find";
  EXPECT_FALSE(run("/no/such/editor").succeeded());
}

// The program ignores Ctrl-C and Ctrl-\ while the editor runs (a SIGINT
// that is not would end this test), and the editor gets them at their
// default, as system(3) leaves them.
TEST_F(Editor, InterruptAndQuitBelongToTheEditor) {
  const EditorEnd end =
      run(script("kills.sh", "kill -INT $PPID; kill -QUIT $PPID; sed -i s/cat/emu/ \"$1\"\n").c_str());
  EXPECT_TRUE(end.succeeded());
  EXPECT_EQ(bytes_of(text_), "emu\ndog\n");
  const EditorEnd interrupted = run(script("interrupted.sh", "kill -INT $$\n").c_str());
  EXPECT_TRUE(WIFSIGNALED(interrupted.status));
  EXPECT_EQ(WTERMSIG(interrupted.status), SIGINT);
}

// A SIGTERM or a hang-up of the program is passed on to the editor, which
// may still save; then the program learns of it.
TEST_F(Editor, TerminationIsPassedOnAndNoted) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    const std::string name = sig == SIGTERM ? "TERM" : "HUP";
    const std::string editor = script("ends.sh", "sleep 1000 & trap 'kill $!; echo saved >\"$1\"; exit 0' " + name +
                                                     "\nkill -" + name + " $PPID\nwait\n");
    const EditorEnd end = run(editor.c_str());
    EXPECT_EQ(end.termination, sig);
    EXPECT_FALSE(end.succeeded());
    EXPECT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(bytes_of(text_), "saved\n");
  }
}

void note(int) {}

// Afterwards every action and the mask are as they were; a signal ignored
// from the start (as under nohup) stays ignored for the editor too.
TEST_F(Editor, SignalsAsTheyWereAfterwards) {
  struct sigaction mine {};
  mine.sa_handler = note;
  sigemptyset(&mine.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int {
  }, old_term{}, old_hup{}, old_chld{};
  sigaction(SIGINT, &mine, &old_int);
  sigaction(SIGTERM, &mine, &old_term);
  sigaction(SIGHUP, &ignore, &old_hup);
  sigaction(SIGCHLD, &mine, &old_chld);
  sigset_t before;
  sigprocmask(SIG_SETMASK, nullptr, &before);

  const std::string editor = script("hup.sh", "trap 'echo hup >\"$1\"' HUP\nkill -HUP $$\nkill -HUP $PPID\n");
  const EditorEnd end = run(editor.c_str());
  EXPECT_TRUE(end.succeeded());
  EXPECT_EQ(end.termination, 0);
  EXPECT_EQ(bytes_of(text_), "cat\ndog\n") << "the editor's SIGHUP was ignored too";

  struct sigaction now {};
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD}) {
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, note) << strsignal(sig);
  }
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigset_t after;
  sigprocmask(SIG_SETMASK, nullptr, &after);
  for (const int sig : {SIGCHLD, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig));
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGCHLD, &old_chld, nullptr);
}

int refuse_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                 char* const[]) {
  return EAGAIN;
}

TEST_F(Editor, AShellThatCannotStart) {
  ProcessCalls calls = posix_process_calls();
  calls.spawn = refuse_spawn;
  const EditorEnd end = run_editor(editor_script("true", nullptr), text_, calls);
  EXPECT_EQ(end.spawn_error, EAGAIN);
  EXPECT_FALSE(end.succeeded());
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
