#pragma once
// The calls the word file and its backup make, in one table, so a test can
// make any one of them fail with a chosen errno and see every call in one
// log. They are POSIX's calls with POSIX's meaning; on Windows, its twin
// (file_calls_windows.cpp) makes each over Win32 handles, with the types of
// file_types.h.

#include <sys/types.h>

#include "file_types.h"
#include "platform.h"
#include "signal_calls.h"

#if LEXVOCAB_LINUX
#include <sys/vfs.h>
#endif

struct FileCalls {
  // By a whole name, following its links: for files that are no word file
  // (--edit's private text); a word file is opened through name_walk.h.
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  FileOffset (*lseek)(int fd, FileOffset offset, int whence);
  int (*ftruncate)(int fd, FileOffset length);
  int (*fstat)(int fd, FileStatus* st);
  int (*close)(int fd);
  // Makes the written data durable (the file's size with it, as far as
  // reading it back needs); asked only of a regular file.
  int (*fdatasync)(int fd);
  // Follows links, as open(2) does: which file a name reaches now.
  int (*stat)(const char* path, FileStatus* st);
  // A name walked one part at a time (name_walk.h), for every open of the
  // word file and for the backup's folder: each folder held as a
  // descriptor, each name looked at and opened in it, a link read in it,
  // and who the user is whose links a shared folder lets be followed.
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*fstatat)(int dir, const char* path, FileStatus* st, int flags);
#ifdef _WIN32
  // Windows follows a name itself: where the file open as `fd` is, its
  // links followed, as a whole name with '/' between its parts, into
  // `buf`. Its length, or -1.
  ssize_t (*final_path)(int fd, char* buf, size_t size);
#else
  ssize_t (*readlinkat)(int dir, const char* path, char* buf, size_t size);
#endif
  UserId (*geteuid)();
  // What the backup needs beside them: the copy made, given its owner,
  // named and synced in the folder that holds the file.
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*fchown)(int fd, UserId owner, GroupId group);
  int (*fsync)(int fd);
  int (*flock)(int fd, int operation);
  // The process's signal calls, for whether the run that left a copy in
  // the folder still runs (signal 0).
  const SignalCalls* signals;
#if LEXVOCAB_LINUX
  // The kernel's copy, and the naming of a copy made without a name.
  ssize_t (*copy_file_range)(int from, off_t* from_offset, int to, off_t* to_offset, size_t count, unsigned flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  // The folder's names, into a buffer of the caller's: no heap is used.
  ssize_t (*getdents64)(int fd, void* buffer, size_t size);
  // Which file system holds a folder: in /proc a link may stand for an
  // open file that its text does not name.
  int (*fstatfs)(int fd, struct statfs* st);
  // The sync of a whole file system, given one of its files: the one way to
  // make a name durable in a folder that may be passed through but not
  // read, which cannot be opened to be synced alone.
  int (*syncfs)(int fd);
#else
  // The folder's names, through the C library's directory stream (on
  // Windows, FindFirstFileW's).
  FolderStream* (*fdopendir)(int fd);
  FolderEntry* (*readdir)(FolderStream* dir);
  int (*closedir)(FolderStream* dir);
#endif
};

// The real calls.
const FileCalls& posix_file_calls();
