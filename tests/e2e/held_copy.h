#pragma once
// Holds a running program at the first call of its backup copy, for as long
// as a test needs the moment in the middle of the copy: strace, attached to
// it, delays every read of the word file (copy_file_range, or read where
// the kernel's copy is not used) at its entry until the test releases it.
// The program then stands still at an exact point, with its copy open and
// unnamed, whatever the machine's load or the file's size; whatever it is
// sent meanwhile waits for it there, as for a stopped process.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "timeout.h"

class HeldCopy {
 public:
  // Attaches to `pid`, whose copy of `word_file` (in the program's folder)
  // is to be held; throws when strace cannot attach.
  HeldCopy(pid_t pid, const std::filesystem::path& word_file);
  ~HeldCopy();  // releases
  HeldCopy(const HeldCopy&) = delete;
  HeldCopy& operator=(const HeldCopy&) = delete;

  // Waits until the program stands at the copy's first call, the copy open
  // beside the word file; false when it does not come within `timeout`.
  bool wait_held(std::chrono::milliseconds timeout = kE2eTimeout);
  // Waits until a signal waits for the held program, as the one its
  // terminal raises when a key arrives: the kernel hands what is typed on a
  // pty over a moment later, on its own, so a test that types while the
  // program is held waits for this before it lets the program go on.
  bool wait_signal_waiting(std::chrono::milliseconds timeout = kE2eTimeout);
  // Lets the call go on, by ending strace: the kernel lets a traced process
  // go when its tracer ends.
  void release();
  // What strace said, for a failure message.
  const std::string& messages() const { return messages_; }

 private:
  bool held_now() const;

  pid_t pid_;
  std::filesystem::path word_file_;
  pid_t strace_ = -1;
  int said_ = -1;  // strace's standard error
  std::string messages_;
};
