#pragma once
// What a word-file step needs of the console, as one table of calls: the
// screen shown before a system call that may block or fail, and the keys and
// signals attended to while one waits or runs on. The console fills it in
// and the program hands it to the word file (text_file.h, backup.h), so the
// word file never names the console and links without it. Every call of a
// table left as it is does nothing, as for a word file with no screen.

// A call that may end the program where it is made: by throwing ProgramEnd
// (runtime.h), which unwinds the step, or by an end by a signal, which does
// not (remove_at_signal_end names what that end must remove). A step that
// makes it must be ready to end there.
using MayEndTheProgram = void (*)();

struct FileStepHooks {
  // Called where a word-file step is about to make its system calls: what
  // was written is on the terminal before a step that may block or fail, in
  // one write, and the keys that arrived meanwhile are collected. When
  // nothing was written since the last time, it makes no system call.
  void (*show_screen)() = [] {};
  // A word-file system call that was interrupted (EINTR), or a word-file
  // step that may run on without end once attention_pending() says so,
  // calls this: a signal that ends the program, or a Ctrl-Break typed
  // meanwhile, ends it here, as at a console step; otherwise it returns and
  // the step goes on. Blocking calls are interrupted because no signal
  // handler restarts them, and typed keys raise a signal of their own; a
  // signal that comes just before the call, after the last look, is
  // repeated until this has been called, so it cannot be missed.
  MayEndTheProgram attend = [] {};
  // True when a signal or a key has arrived since the console last looked:
  // one load, cheap enough to ask after every block read.
  bool (*attention_pending)() = [] { return false; };
  // The name of a file that a word-file step has made and that must not
  // outlive the step: an end by a signal, which does not unwind the step,
  // removes it first. One at a time; nullptr when there is none. The name
  // must stay as it is while it is set.
  void (*remove_at_signal_end)(const char* path) = [](const char*) {};
};
