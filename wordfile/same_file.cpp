#include "same_file.h"

#include <fcntl.h>

#include <cerrno>

#include "name_walk.h"

int open_same_file(const FileCalls& calls, const char* path, const FileStatus& seen) {
  // Followed as every open of a word file is (name_walk.h).
  constexpr int kReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  FileStatus st{};
  NameWalk walk(calls);
  const int fd = walk.open(path, kReading, kReading, 0, st);
  if (fd < 0) return -1;
  if (st.st_dev == seen.st_dev && st.st_ino == seen.st_ino) return fd;
  calls.close(fd);
  errno = ESTALE;  // replaced meanwhile
  return -1;
}
