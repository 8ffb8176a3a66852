#pragma once
// The POSIX calls the word file makes, in one table, so a test can make any
// one of them fail with a chosen errno.

#include <sys/stat.h>
#include <sys/types.h>

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* st);
  int (*close)(int fd);
  // Makes the written data durable (the file's size with it, as far as
  // reading it back needs); asked only of a regular file.
  int (*fdatasync)(int fd);
  // Follows links, as open(2) does: which file a name reaches now.
  int (*stat)(const char* path, struct stat* st);
};

// The real calls.
const FileCalls& posix_file_calls();
