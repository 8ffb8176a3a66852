#include "file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>  // renameat

namespace {

// open(2) and openat(2) are variadic in libc; the table needs fixed
// signatures.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int open_at(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }

// fdatasync(2) belongs to POSIX's synchronized I/O option; where a system
// lacks it, fsync(2) makes the data durable too, at the cost of the times.
int sync_data(int fd) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  return ::fdatasync(fd);
#else
  return ::fsync(fd);
#endif
}

int stat_file(const char* path, FileStatus* st) { return ::stat(path, st); }

// Constant-initialised, so the global word file can take it during static
// initialisation in any order.
constinit const FileCalls kPosixCalls {
  open_file, ::read, ::write, ::lseek, ::ftruncate, ::fstat, ::close, sync_data, stat_file, open_at, ::fstatat,
      ::readlinkat, ::geteuid, ::renameat, ::unlinkat, ::fchown, ::fsync, ::flock, &kPosixSignalCalls,
#if LEXVOCAB_LINUX
      ::copy_file_range, ::linkat, ::getdents64, ::fstatfs, ::syncfs,
#else
      ::fdopendir, ::readdir, ::closedir,
#endif
};

}  // namespace

const FileCalls& posix_file_calls() { return kPosixCalls; }
