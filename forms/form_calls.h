#pragma once
// The POSIX calls the forms make besides their word file's and the
// editor's: the reads of standard input (--edit's question too, where it is
// a terminal) and the temporary file that holds the lines waiting to be
// written, in one table, so a test can make any one of them fail.

#include <sys/types.h>

struct FormCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*mkstemp)(char* pattern);
  int (*unlink)(const char* path);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*close)(int fd);
  int (*isatty)(int fd);
};

// The real calls; on Windows, the C library's over its descriptors in
// binary mode, with a temporary file that goes at its close
// (form_calls_windows.cpp).
const FormCalls& posix_form_calls();
