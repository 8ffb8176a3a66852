#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "console_text.h"
#include "form_calls.h"

namespace {

// The C library's descriptors, every file in binary mode: no CR is added
// to a line end and no Ctrl-Z ends a read.
int open_file(const char* path, int flags, mode_t mode) { return ::_open(path, flags | _O_BINARY, mode); }

// As mkstemp(3), but the file goes at its close: an open file on Windows
// keeps its name, so it could not lose it at once as on POSIX.
int make_temporary(char* pattern) {
  if (::_mktemp(pattern) == nullptr) {
    errno = EEXIST;
    return -1;
  }
  return ::_open(pattern, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY | _O_SHORT_LIVED,
                 _S_IREAD | _S_IWRITE);
}

ssize_t read_file(int fd, void* buf, size_t count) { return ::_read(fd, buf, static_cast<unsigned>(count)); }
ssize_t write_file(int fd, const void* buf, size_t count) { return ::_write(fd, buf, static_cast<unsigned>(count)); }
off_t seek(int fd, off_t offset, int whence) { return ::_lseek(fd, offset, whence); }

// A terminal there is the console: NUL is a character device too.
int is_terminal(int fd) { return is_console(fd) ? 1 : 0; }

constinit const FormCalls kWindowsCalls{open_file,  make_temporary, ::_unlink, read_file,
                                        write_file, seek,           ::_close,  is_terminal};

}  // namespace

const FormCalls& posix_form_calls() { return kWindowsCalls; }
