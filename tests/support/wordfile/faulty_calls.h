#pragma once
// A FileCalls table over the real calls (the system's table, so the same
// on every system) that can make one kind of call fail
// with a chosen errno, cut writes short, pass a disk file off as a
// character device, let another program append right behind a write, and
// record every call with the file offset it ran at.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "file_calls.h"

enum class Call {
  Open,
  Read,
  Write,
  Lseek,
  Ftruncate,
  Fstat,
  Close,
  Fdatasync,
  Stat,
  Openat,       // a folder opened to sync or read it
  WalkThrough,  // a folder opened to look names up in it
  CloseFolder,  // either closed
  Fstatat,
  Readlinkat,
  Renameat,
  Unlinkat,
  Fchown,
  Fsync,
  Flock,
  Fdopendir,
  Readdir,
  Closedir,
  Kill,
  Getdents64,
  CopyFileRange,
  Linkat,
  Syncfs,
  FinalPath,
  kCount
};

struct CallRecord {
  Call call;
  FileOffset offset;  // the file offset when the call began (-1 for open)
  // open, openat: the flags; read/write/copy_file_range: the count; lseek: the
  // offset; ftruncate: the length; fstat, close, fsync, fdatasync: the
  // descriptor; flock: the operation
  long long arg;
  long long result;
};

struct Seam {
  // The fault: the call of kind `fail` numbered `skip` (from 0) fails with
  // `errnum`, and with `every` so does each one after it.
  bool armed = false;
  Call fail = Call::Open;
  int errnum = 0;
  int skip = 0;
  bool every = false;
  // Runs before each call of kind `before_call`, given its number: what
  // another program does at that moment (renames a file, say), or a kill.
  Call before_call = Call::kCount;
  std::function<void(int number)> before;
  // The same before every call, given its kind and number: for moments
  // that are calls of different kinds.
  std::function<void(Call call, int number)> before_each;

  long long write_limit = -1;  // a write takes at most this many bytes
  bool fake_device = false;    // fstat says character device
  // Another program's descriptor (through the real calls) and the bytes it
  // appends through it right after the next write of the word file.
  int other_fd = -1;
  std::string other_bytes;

  int counts[static_cast<int>(Call::kCount)] = {};
  std::vector<CallRecord> records;

  void arm(Call call, int err, int calls_to_let_through = 0, bool all_after = false) {
    armed = true;
    fail = call;
    errnum = err;
    skip = calls_to_let_through;
    every = all_after;
  }
  int count(Call call) const { return counts[static_cast<int>(call)]; }
  std::vector<CallRecord> of(Call call) const {
    std::vector<CallRecord> picked;
    for (const CallRecord& r : records)
      if (r.call == call) picked.push_back(r);
    return picked;
  }
};

inline Seam seam;

namespace faulty {

inline const FileCalls& real() { return posix_file_calls(); }

inline bool should_fail(Call call) {
  const int n = seam.counts[static_cast<int>(call)]++;
  if (call == seam.before_call && seam.before) seam.before(n);
  if (seam.before_each) seam.before_each(call, n);
  return seam.armed && seam.fail == call && (seam.every ? n >= seam.skip : n == seam.skip);
}

inline FileOffset where(int fd) { return real().lseek(fd, 0, SEEK_CUR); }

inline void note(Call call, FileOffset offset, long long arg, long long result) {
  seam.records.push_back({call, offset, arg, result});
}

inline int open(const char* path, int flags, mode_t mode) {
  if (should_fail(Call::Open)) {
    errno = seam.errnum;
    return -1;
  }
  const int fd = real().open(path, flags, mode);
  note(Call::Open, -1, flags, fd);
  return fd;
}

inline ssize_t read(int fd, void* buf, size_t count) {
  const FileOffset at = where(fd);
  if (should_fail(Call::Read)) {
    note(Call::Read, at, static_cast<long long>(count), -1);
    errno = seam.errnum;
    return -1;
  }
  const ssize_t got = real().read(fd, buf, count);
  note(Call::Read, at, static_cast<long long>(count), got);
  return got;
}

inline ssize_t write(int fd, const void* buf, size_t count) {
  const FileOffset at = where(fd);
  if (should_fail(Call::Write)) {
    note(Call::Write, at, static_cast<long long>(count), -1);
    errno = seam.errnum;
    return -1;
  }
  const size_t n = seam.write_limit >= 0 ? std::min(count, static_cast<size_t>(seam.write_limit)) : count;
  const ssize_t sent = real().write(fd, buf, n);
  const int errnum = errno;
  note(Call::Write, at, static_cast<long long>(count), sent);
  if (seam.other_fd >= 0 && !seam.other_bytes.empty()) {
    if (real().write(seam.other_fd, seam.other_bytes.data(), seam.other_bytes.size()) < 0) std::abort();
    seam.other_bytes.clear();
  }
  errno = errnum;
  return sent;
}

inline FileOffset lseek(int fd, FileOffset offset, int whence) {
  const FileOffset at = where(fd);
  if (should_fail(Call::Lseek)) {
    errno = seam.errnum;
    return -1;
  }
  const FileOffset result = real().lseek(fd, offset, whence);
  note(Call::Lseek, at, offset, result);
  return result;
}

inline int ftruncate(int fd, FileOffset length) {
  if (should_fail(Call::Ftruncate)) {
    errno = seam.errnum;
    return -1;
  }
  const int result = real().ftruncate(fd, length);
  note(Call::Ftruncate, where(fd), length, result);
  return result;
}

inline int fstat(int fd, FileStatus* st) {
  if (should_fail(Call::Fstat)) {
    errno = seam.errnum;
    return -1;
  }
  const int result = real().fstat(fd, st);
  if (result == 0 && seam.fake_device) st->st_mode = (st->st_mode & ~S_IFMT) | S_IFCHR;
  note(Call::Fstat, -1, fd, result);
  return result;
}

// Linux releases the descriptor even when close reports a failure, so the
// fault does too: a test can still check that nothing is left open. A
// folder's close is a kind of its own, as its open is.
inline int close(int fd) {
  FileStatus st{};
  const Call call = real().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? Call::CloseFolder : Call::Close;
  const int result = real().close(fd);
  note(call, -1, fd, result);
  if (should_fail(call)) {
    errno = seam.errnum;
    return -1;
  }
  return result;
}

inline int fdatasync(int fd) {
  const FileOffset at = where(fd);
  if (should_fail(Call::Fdatasync)) {
    note(Call::Fdatasync, at, fd, -1);
    errno = seam.errnum;
    return -1;
  }
  const int result = real().fdatasync(fd);
  note(Call::Fdatasync, at, fd, result);
  return result;
}

inline int stat(const char* path, FileStatus* st) {
  if (should_fail(Call::Stat)) {
    errno = seam.errnum;
    return -1;
  }
  const int result = real().stat(path, st);
  note(Call::Stat, -1, 0, result);
  return result;
}

// A call that fails when the seam says so, else the real one; either way
// it goes into the log.
template <class Real>
auto logged(Call call, long long arg, Real real) -> decltype(real()) {
  if (should_fail(call)) {
    note(call, -1, arg, -1);
    errno = seam.errnum;
    return -1;
  }
  const auto result = real();
  note(call, -1, arg, result);
  return result;
}

// A file's open (the word file's, the copy's) is an open, a folder's for
// reading or syncing an openat, and one that a name's walk passes through
// (never following a link) a walk of its own, so that a test of the word
// file's or the backup's calls need not know how deep the folder lies.
// O_TMPFILE holds the O_DIRECTORY bit, but makes a file.
inline int openat(int dir, const char* path, int flags, mode_t mode) {
#ifdef O_TMPFILE
  const bool folder = (flags & O_DIRECTORY) != 0 && (flags & O_TMPFILE) != O_TMPFILE;
#else
  const bool folder = (flags & O_DIRECTORY) != 0;
#endif
  const Call call = !folder ? Call::Open : (flags & O_NOFOLLOW) != 0 ? Call::WalkThrough : Call::Openat;
  return logged(call, flags, [&] { return real().openat(dir, path, flags, mode); });
}
inline int fstatat(int dir, const char* path, FileStatus* st, int flags) {
  return logged(Call::Fstatat, 0, [&] { return real().fstatat(dir, path, st, flags); });
}
#ifdef _WIN32
inline ssize_t final_path(int fd, char* buf, size_t size) {
  return logged(Call::FinalPath, fd, [&] { return real().final_path(fd, buf, size); });
}
#else
inline ssize_t readlinkat(int dir, const char* path, char* buf, size_t size) {
  return logged(Call::Readlinkat, 0, [&] { return real().readlinkat(dir, path, buf, size); });
}
#endif
inline int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return logged(Call::Renameat, 0, [&] { return real().renameat(from_dir, from, to_dir, to); });
}
inline int unlinkat(int dir, const char* path, int flags) {
  return logged(Call::Unlinkat, 0, [&] { return real().unlinkat(dir, path, flags); });
}
inline int fchown(int fd, UserId owner, GroupId group) {
  return logged(Call::Fchown, fd, [&] { return real().fchown(fd, owner, group); });
}
inline int fsync(int fd) {
  return logged(Call::Fsync, fd, [&] { return real().fsync(fd); });
}
inline int flock(int fd, int operation) {
  return logged(Call::Flock, operation, [&] { return real().flock(fd, operation); });
}
inline int kill(pid_t pid, int sig) {
  return logged(Call::Kill, pid, [&] { return real().signals->kill(pid, sig); });
}
#if LEXVOCAB_LINUX
inline ssize_t copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, size_t count, unsigned flags) {
  if (seam.write_limit >= 0) count = std::min(count, static_cast<size_t>(seam.write_limit));
  return logged(Call::CopyFileRange, static_cast<long long>(count),
                [&] { return real().copy_file_range(from, from_offset, to, to_offset, count, flags); });
}
inline int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return logged(Call::Linkat, 0, [&] { return real().linkat(from_dir, from, to_dir, to, flags); });
}
inline ssize_t getdents64(int fd, void* buffer, size_t size) {
  return logged(Call::Getdents64, fd, [&] { return real().getdents64(fd, buffer, size); });
}
inline int syncfs(int fd) {
  return logged(Call::Syncfs, fd, [&] { return real().syncfs(fd); });
}
#else
inline FolderStream* fdopendir(int fd) {
  if (should_fail(Call::Fdopendir)) {
    note(Call::Fdopendir, -1, fd, -1);
    errno = seam.errnum;
    return nullptr;
  }
  FolderStream* dir = real().fdopendir(fd);
  note(Call::Fdopendir, -1, fd, dir == nullptr ? -1 : 0);
  return dir;
}
inline FolderEntry* readdir(FolderStream* dir) {
  if (should_fail(Call::Readdir)) {
    note(Call::Readdir, -1, 0, -1);
    errno = seam.errnum;
    return nullptr;
  }
  FolderEntry* entry = real().readdir(dir);
  note(Call::Readdir, -1, 0, entry == nullptr ? 0 : 1);
  return entry;
}
inline int closedir(FolderStream* dir) {
  return logged(Call::Closedir, 0, [&] { return real().closedir(dir); });
}
#endif

}  // namespace faulty

// The real signal calls, with kill logged and able to fail.
inline const SignalCalls kFaultySignalCalls = [] {
  SignalCalls calls = *faulty::real().signals;
  calls.kill = faulty::kill;
  return calls;
}();

inline const FileCalls kFaultyCalls {
  faulty::open, faulty::read, faulty::write, faulty::lseek, faulty::ftruncate, faulty::fstat, faulty::close,
      faulty::fdatasync, faulty::stat, faulty::openat, faulty::fstatat,
#ifdef _WIN32
      faulty::final_path,
#else
      faulty::readlinkat,
#endif
      faulty::real().geteuid, faulty::renameat, faulty::unlinkat, faulty::fchown, faulty::fsync, faulty::flock,
      &kFaultySignalCalls,
#if LEXVOCAB_LINUX
      faulty::copy_file_range, faulty::linkat, faulty::getdents64, faulty::real().fstatfs, faulty::syncfs,
#else
      faulty::fdopendir, faulty::readdir, faulty::closedir,
#endif
};
