#pragma once
// The user's editor, run on a text file the way Windows programs hand one
// over (git's core.editor, the tools that honour EDITOR there): the
// program the variable names, with the arguments it gives, started
// directly with CreateProcessW, on the console as it is.
//
// A value is split into words as a POSIX shell splits a plain command:
// blanks and tabs between words, a word in double or single quotes kept
// whole with its blanks. A backslash is only a character, as in every
// Windows path: `"C:\Program Files\Notepad++\notepad++.exe" -multiInst`.
// Nothing else of a shell applies (no variables, no pipes, no batch files:
// the first word names a program, found as CreateProcessW finds one).

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "process_calls.h"

// The words of an editor's value, as above; none for a value of blanks.
std::vector<std::string> editor_words(std::string_view value);

// The command that opens the editor: the words of `visual`, else of
// `editor` (the values of VISUAL and EDITOR, UTF-8; nullptr, empty or
// blank when unset), else notepad.
std::vector<std::string> editor_script(const char* visual, const char* editor);

// The command line of `words` and then `path` for CreateProcessW, in
// UTF-16: each argument quoted so that the program's C run-time (or
// CommandLineToArgvW) gives it back as it was, the program's name as
// Windows reads it, whole between quotes. Empty when any of them is not
// UTF-8.
std::wstring command_line_of(const std::vector<std::string>& words, const std::string& path);

// How the editor ended.
struct EditorEnd {
  DWORD spawn_error = 0;  // GetLastError() when it could not be started or waited for
  DWORD status = 0;       // its exit code
  int termination = 0;    // never set here: the console's close ends the program as it does the editor
  // Processes the editor started outlived it (a launcher that hands the
  // file to a window and returns): they may still write the text.
  bool others_remain = false;
  bool succeeded() const;
};

// Starts `script` with `path` in a job of its own and waits for its end.
// Meanwhile Ctrl-C and Ctrl-Break are left to the editor, which gets them
// as the console sends them to every process on it. When it returns, the
// program's handling of them is as it was.
EditorEnd run_editor(const std::vector<std::string>& script, const std::string& path, const ProcessCalls& calls = {});
