#include "file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>  // rename

namespace {

// open(2) is variadic in libc; the table needs a fixed signature.
int open_file(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

// Constant-initialised, so the global word file can take it during static
// initialisation in any order.
constinit const FileCalls kPosixCalls{
    open_file, ::read,  ::write,    ::lseek, ::ftruncate, ::fstat, ::close, ::rename, ::unlink,
    ::lstat,   ::readlink, ::fsync, ::flock,
#if defined(__linux__) && !defined(LEXVOCAB_PORTABLE)
    ::copy_file_range, ::linkat,
#endif
};

}  // namespace

const FileCalls& posix_file_calls() {
  return kPosixCalls;
}
