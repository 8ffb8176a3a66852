#pragma once
// A word file read again by its name, for the steps that need its bytes
// through a descriptor of their own (the backup's copy, the check that it
// is still as it was read), and only while the name reaches that file.

#include <sys/stat.h>

#include "file_calls.h"

// A descriptor closed however the step ends.
class Descriptor {
 public:
  Descriptor(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~Descriptor() { reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) calls_.close(fd_);
    fd_ = fd;
  }

 private:
  const FileCalls& calls_;
  int fd_;
};

// Opens `path` for reading if it still reaches the file `seen` describes
// (its device and inode); else -1 with errno, ESTALE for another file.
// Non-blocking, so that a FIFO put there meanwhile cannot make it wait.
int open_same_file(const FileCalls& calls, const char* path, const FileStatus& seen);
