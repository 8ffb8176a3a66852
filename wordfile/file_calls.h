#pragma once
// The POSIX calls the word file and its backup make, in one table, so a
// test can make any one of them fail with a chosen errno and see every call
// in one log.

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
  // What the backup needs beside them.
  int (*stat)(const char* path, struct stat* st);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The real calls.
const FileCalls& posix_file_calls();
