#pragma once
// The user's editor, run on a text file the way Unix tools hand one over
// (crontab -e, git commit): through /bin/sh, so that a value with arguments
// works, on the terminal as it is.

#include <string>

#include "process_calls.h"

// The shell command that opens the editor on the file "$1": `visual`,
// else `editor` (the values of VISUAL and EDITOR; nullptr or empty when
// unset), else the system's editor command, else vi. A value that is
// only a command and its arguments replaces the shell, so that a signal
// passed on reaches the editor itself.
std::string editor_script(const char* visual, const char* editor);

// How the editor ended.
struct EditorEnd {
  int spawn_error = 0;  // the errno when the shell could not be started
  int status = 0;       // as waitpid(2) gives it
  int termination = 0;  // a SIGTERM or SIGHUP the program had meanwhile, passed on to the editor
  // Processes of the editor's command outlived its shell (it may have put
  // them in the background): they may still write the text.
  bool others_remain = false;
  bool succeeded() const;
};

// Runs `script` with `path` as "$1" in a process group of its own and
// waits for its end, as a shell runs a job: where the program is the
// terminal's foreground, the group is while it runs, and a stop of it
// stops the program too, until both are continued. Meanwhile SIGINT and
// SIGQUIT are ignored, as system(3) ignores them, so Ctrl-C and Ctrl-\ are
// the editor's, which gets them at their defaults; a SIGTERM or
// SIGHUP (unless ignored from the start, as under nohup) is passed on to
// every process of the group and noted, and the wait goes on to the
// shell's end. When it returns, the terminal is the program's again and
// every signal's action and the mask are as they were.
EditorEnd run_editor(const std::string& script, const std::string& path,
                     const ProcessCalls& calls = posix_process_calls());
