#include "same_file.h"

#include <fcntl.h>

#include <cerrno>

int open_same_file(const FileCalls& calls, const char* path, const struct stat& seen) {
  const int fd = calls.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st {};
  int errnum = 0;
  if (calls.fstat(fd, &st) != 0)
    errnum = errno;
  else if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
    errnum = ESTALE;  // replaced meanwhile
  if (errnum == 0) return fd;
  calls.close(fd);
  errno = errnum;
  return -1;
}
