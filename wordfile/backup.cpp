#include "backup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Keeps errno as the caller left it, whatever the backup's calls do to it.
class SavedErrno {
 public:
  SavedErrno() : saved_(errno) {}
  ~SavedErrno() { errno = saved_; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int saved_;
};

// Everything of `from`, from its start, into `to`. False at the first
// failure; a write that takes less goes on with the rest.
bool copy_all(const FileCalls& calls, int from, int to) {
  char block[4096];
  for (;;) {
    ssize_t got;
    do {
      got = calls.read(from, block, sizeof block);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    if (got == 0) return true;
    const char* rest = block;
    while (got > 0) {
      const ssize_t sent = calls.write(to, rest, static_cast<size_t>(got));
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      rest += sent;
      got -= sent;
    }
  }
}

// Creates a temporary file next to `backup`, named after it with the
// process number added; a name left over from an earlier run is passed by.
int create_temporary(const FileCalls& calls, const char* backup, mode_t mode, char (&name)[PATH_MAX]) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int length = std::snprintf(name, sizeof name, "%s.%ld-%d", backup, static_cast<long>(::getpid()), attempt);
    if (length < 0 || static_cast<size_t>(length) >= sizeof name) return -1;
    const int fd = calls.open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Opens the file at `path` for the copy if it is still the regular file
// that `seen` describes. A non-blocking open, so that a FIFO put there
// since it was looked at cannot make it wait.
int open_original(const FileCalls& calls, const char* path, const struct stat& seen) {
  const int fd = calls.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st {};
  if (calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    calls.close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void keep_backup(const char* path, const FileCalls& calls) {
  const SavedErrno saved;
  // Looked at by name first: only a non-empty regular file is ever opened.
  struct stat seen {};
  if (calls.stat(path, &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_size == 0) return;

  char backup[PATH_MAX];
  const int length = std::snprintf(backup, sizeof backup, "%s~", path);
  if (length < 0 || static_cast<size_t>(length) >= sizeof backup) return;

  const int from = open_original(calls, path, seen);
  if (from < 0) return;
  char temporary[PATH_MAX];
  // The backup is as private as the file it copies.
  const int to = create_temporary(calls, backup, seen.st_mode & 0777, temporary);
  if (to < 0) {
    calls.close(from);
    return;
  }
  const bool copied = copy_all(calls, from, to);
  calls.close(from);
  // A late failure to store the bytes shows at the close of the copy.
  const bool stored = calls.close(to) == 0;
  if (!copied || !stored || calls.rename(temporary, backup) != 0) calls.unlink(temporary);
}
