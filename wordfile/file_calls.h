#pragma once
// The POSIX calls the word file and its backup make, in one table, so a
// test can make any one of them fail with a chosen errno and see every call
// in one log.

#include <sys/stat.h>
#include <sys/types.h>

#include "platform.h"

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
  // A name walked one part at a time (name_walk.h): each folder held as a
  // descriptor, each name looked at and opened in it, a link read in it,
  // and whose a link may be followed.
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  ssize_t (*readlinkat)(int dir, const char* path, char* buf, size_t size);
  uid_t (*geteuid)();
  // What the backup needs beside them.
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*fsync)(int fd);
  int (*flock)(int fd, int operation);
#if LEXVOCAB_LINUX
  // The kernel's copy, and the naming of a copy made without a name.
  ssize_t (*copy_file_range)(int from, off_t* from_offset, int to, off_t* to_offset, size_t count, unsigned flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
#endif
};

// The real calls.
const FileCalls& posix_file_calls();
