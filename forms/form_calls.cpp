#include "form_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// open(2) is variadic in libc; the table needs a fixed signature.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constinit const FormCalls kPosixCalls{open_file, ::mkstemp, ::unlink, ::read, ::write, ::lseek, ::close, ::isatty};

}  // namespace

const FormCalls& posix_form_calls() { return kPosixCalls; }
