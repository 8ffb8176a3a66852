#include "read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// What was read ahead and not handed out yet, for one descriptor. The
// bytes are apart from the rest, all zero at the start: so they take no
// room in the program file and no memory in a run that never lists.
struct ReadAhead {
  int fd = -1;
  std::size_t next = 0;
  std::size_t filled = 0;
};
ReadAhead ahead;
std::array<char, std::size_t{64} * 1024> ahead_bytes;

void drop(int fd) {
  if (ahead.fd != fd) return;
  ahead.fd = -1;
  ahead.next = ahead.filled = 0;
}

ssize_t read_ahead(int fd, void* buf, size_t count) {
  if (ahead.fd != fd || ahead.next == ahead.filled) {
    drop(ahead.fd);
    // A failure or the end is the caller's to see, as from read(2) itself.
    const ssize_t got = posix_file_calls().read(fd, ahead_bytes.data(), ahead_bytes.size());
    if (got <= 0) return got;
    ahead.fd = fd;
    ahead.filled = static_cast<std::size_t>(got);
  }
  const std::size_t n = std::min(count, ahead.filled - ahead.next);
  std::memcpy(buf, ahead_bytes.data() + ahead.next, n);
  ahead.next += n;
  return static_cast<ssize_t>(n);
}

off_t seek(int fd, off_t offset, int whence) {
  // The kernel's position is past what was read ahead.
  if (whence == SEEK_CUR && ahead.fd == fd) offset -= static_cast<off_t>(ahead.filled - ahead.next);
  drop(fd);
  return posix_file_calls().lseek(fd, offset, whence);
}

int close_file(int fd) {
  drop(fd);
  return posix_file_calls().close(fd);
}

}  // namespace

const FileCalls& read_ahead_file_calls() {
  // The POSIX table with the three calls that touch the position replaced,
  // so every other call stays the real one, whatever the table holds.
  static const FileCalls calls = [] {
    FileCalls ahead_calls = posix_file_calls();
    ahead_calls.read = read_ahead;
    ahead_calls.lseek = seek;
    ahead_calls.close = close_file;
    return ahead_calls;
  }();
  return calls;
}
