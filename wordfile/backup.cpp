#include "backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interrupted_calls.h"

namespace {

constexpr int kMostLinks = 40;  // as many as the kernel follows
// Small enough that a key or a signal is looked at every few milliseconds
// even on a slow disk, large enough that the calls cost nothing beside the
// bytes.
constexpr size_t kKernelChunk = 2u << 20;
constexpr size_t kBlock = 128u << 10;  // the read/write copy's buffer, on the stack, as cp has it

// `head` then `tail` into `out`; false when they do not fit.
bool joined(char (&out)[PATH_MAX], const char* head, std::size_t head_length, const char* tail) {
  const std::size_t tail_length = std::strlen(tail);
  if (head_length + tail_length >= sizeof out) return false;
  std::memmove(out, head, head_length);
  std::memcpy(out + head_length, tail, tail_length + 1);
  return true;
}

// The length of the directory part of `path`, its last slash included.
std::size_t directory_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// The directory part of `path` ("." for none), for the copy's directory.
bool directory_of(const char* path, char (&dir)[PATH_MAX]) {
  const std::size_t length = directory_length(path);
  return length == 0 ? joined(dir, ".", 1, "") : joined(dir, path, length, "");
}

// Follows `path` through its symbolic links to the name of the file at
// their end; a relative link counts from the directory that holds it.
bool final_name(const FileCalls& calls, const char* path, char (&name)[PATH_MAX]) {
  if (!joined(name, path, std::strlen(path), "")) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (int links = 0;; ++links) {
    struct stat st {};
    if (calls.lstat(name, &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t length = calls.readlink(name, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    const std::size_t keep = target[0] == '/' ? 0 : directory_length(name);
    if (links == kMostLinks || !joined(name, name, keep, target)) {
      errno = links == kMostLinks ? ELOOP : ENAMETOOLONG;
      return false;
    }
  }
}

// A descriptor closed however the step ends.
class Descriptor {
 public:
  Descriptor(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  const FileCalls& calls_;
  int fd_;
};

// Opens the file for the copy by its name, if that still reaches the file
// `seen` describes. Non-blocking, so that a FIFO put there meanwhile
// cannot make it wait.
int open_same_file(const FileCalls& calls, const char* path, const struct stat& seen) {
  const int fd = calls.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st {};
  int errnum = 0;
  if (calls.fstat(fd, &st) != 0)
    errnum = errno;
  else if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
    errnum = ESTALE;  // replaced meanwhile
  if (errnum == 0) return fd;
  calls.close(fd);
  errno = errnum;
  return -1;
}

// Looks at what arrived meanwhile, as every long file step does: the end
// a key or a signal asks for happens here.
void attend_if_asked(const FileStepHooks& steps) {
  if (steps.attention_pending()) steps.attend();
}

// Everything of `from`, from where it stands, to `to`. 0 or an errno.
int copy_through_buffer(const FileCalls& calls, const FileStepHooks& steps, int from, int to) {
  char block[kBlock];
  for (;;) {
    ssize_t got = until_not_interrupted(steps, [&] { return calls.read(from, block, sizeof block); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    const char* rest = block;
    while (got > 0) {
      const ssize_t sent =
          until_not_interrupted(steps, [&] { return calls.write(to, rest, static_cast<size_t>(got)); });
      if (sent < 0) return errno;
      if (sent == 0) return ENOSPC;
      rest += sent;
      got -= sent;
    }
    attend_if_asked(steps);
  }
}

int copy_bytes(const FileCalls& calls, const FileStepHooks& steps, int from, int to) {
#if LEXVOCAB_LINUX
  // The kernel's copy, where it can do it between these two files; it goes
  // on from the offsets, so the buffer's copy can take over at any point.
  for (;;) {
    const ssize_t sent = until_not_interrupted(
        steps, [&] { return calls.copy_file_range(from, nullptr, to, nullptr, kKernelChunk, 0); });
    if (sent == 0) return 0;
    if (sent < 0) {
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return errno;
    }
    attend_if_asked(steps);
  }
#endif
  return copy_through_buffer(calls, steps, from, to);
}

// A file system that cannot sync a file of this kind has nothing to sync.
int synced(const FileCalls& calls, int fd) { return calls.fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

// The copy on its way to being the backup. It has no name while it grows
// where the file system allows (a SIGKILL then leaves nothing), else a
// temporary name beside the backup. Whatever stops it before it is named
// (a failure, a Ctrl-Break that unwinds, a signal that does not) removes it.
class PendingCopy {
 public:
  // `unnamed`: tried without a name first, where the system has such files.
  PendingCopy(const FileCalls& calls, const FileStepHooks& steps, bool unnamed)
      : calls_(calls), steps_(steps), named_fallback_(!unnamed) {}
  ~PendingCopy() {
    if (fd_ >= 0) calls_.close(fd_);
    forget_name(true);
  }
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;

  // Makes the empty copy in `dir`, for `backup`. 0 or an errno.
  int create([[maybe_unused]] const char* dir, const char* backup, mode_t mode) {
#if LEXVOCAB_LINUX
    if (!named_fallback_) {
      fd_ = calls_.open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (fd_ >= 0) return 0;
      // A file system without unnamed files says so in one of these ways.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
      named_fallback_ = true;
    }
#endif
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (!temporary_name(backup, attempt)) return ENAMETOOLONG;
      fd_ = calls_.open(name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        take_name();
        return 0;
      }
      if (errno != EEXIST) return errno;  // else a name left by an earlier run: passed by
    }
    return EEXIST;
  }

  int fill_from(int from) { return copy_bytes(calls_, steps_, from, fd_); }

  // Synced, then named `backup`, replacing an older one. 0 or an errno.
  int name_as(const char* backup) {
    if (const int errnum = synced(calls_, fd_); errnum != 0) return errnum;
#if LEXVOCAB_LINUX
    if (!named_fallback_) {
      // linkat never replaces a name, so the copy is linked under a
      // temporary one first and then renamed over the older backup.
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
      for (int attempt = 0; !named_; ++attempt) {
        if (attempt == 10 || !temporary_name(backup, attempt)) return attempt == 10 ? EEXIST : ENAMETOOLONG;
        if (calls_.linkat(AT_FDCWD, self, AT_FDCWD, name_, AT_SYMLINK_FOLLOW) == 0) {
          take_name();
        } else if (errno != EEXIST) {
          // No /proc to name it through: made again, under a name.
          refused_name_ = errno == ENOENT;
          return errno;
        }
      }
    }
#endif
    const int fd = fd_;
    fd_ = -1;
    // A late failure to store the bytes shows at the close.
    if (calls_.close(fd) != 0) return errno;
    if (calls_.rename(name_, backup) != 0) return errno;
    forget_name(false);
    return 0;
  }

  // Only where a copy without a name found no /proc to name it through.
  bool to_be_made_again() const { return refused_name_; }

 private:
  bool temporary_name(const char* backup, int attempt) {
    const int length = std::snprintf(name_, sizeof name_, "%s.%ld-%d", backup, static_cast<long>(::getpid()), attempt);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof name_;
  }
  void take_name() {
    named_ = true;
    steps_.remove_at_signal_end(name_);
  }
  void forget_name(bool remove) {
    if (!named_) return;
    steps_.remove_at_signal_end(nullptr);
    if (remove) calls_.unlink(name_);
    named_ = false;
  }

  const FileCalls& calls_;
  const FileStepHooks& steps_;
  int fd_ = -1;
  bool named_ = false;                    // name_ is on the disk and not yet the backup
  [[maybe_unused]] bool named_fallback_;  // read only where unnamed files exist
  bool refused_name_ = false;
  char name_[PATH_MAX] = {};
};

int copy_to(const FileCalls& calls, const FileStepHooks& steps, int from, const struct stat& seen, const char* dir,
            const char* backup) {
  for (bool unnamed = true;; unnamed = false) {
    PendingCopy copy(calls, steps, unnamed);
    // The backup is as private as the file it copies.
    int errnum = copy.create(dir, backup, seen.st_mode & 0777);
    if (errnum == 0) errnum = copy.fill_from(from);
    if (errnum == 0) errnum = copy.name_as(backup);
    if (!unnamed || !copy.to_be_made_again()) return errnum;
    if (calls.lseek(from, 0, SEEK_SET) != 0) return errno;
  }
}

// Syncs the directory, so the backup's name is on the disk too.
int sync_directory(const FileCalls& calls, const char* dir) {
  const int fd = calls.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int errnum = synced(calls, fd);
  calls.close(fd);
  return errnum;
}

}  // namespace

bool backup_name(const char* path, char (&backup)[PATH_MAX], const FileCalls& calls) {
  char name[PATH_MAX];
  int errnum = ENAMETOOLONG;
  if (final_name(calls, path, name)) {
    if (joined(backup, name, std::strlen(name), "~")) return true;
  } else {
    errnum = errno;
  }
  std::snprintf(backup, sizeof backup, "%s~", path);
  errno = errnum;
  return false;
}

int keep_backup(const char* path, const struct stat& seen, const char* backup, const FileCalls& calls,
                const FileStepHooks& steps) {
  char dir[PATH_MAX];
  if (!directory_of(backup, dir)) return ENAMETOOLONG;
  int errnum = 0;
  {
    const Descriptor from(calls, open_same_file(calls, path, seen));
    if (from.fd() < 0) return errno;
    errnum = copy_to(calls, steps, from.fd(), seen, dir, backup);
  }
  return errnum != 0 ? errnum : sync_directory(calls, dir);
}

Emptying empty_keeping_words(int fd, const char* path, char (&backup)[PATH_MAX], const FileCalls& calls,
                             const FileStepHooks& steps) {
  until_not_interrupted(steps, [&] { return calls.flock(fd, LOCK_EX); });
  // Looked at again under the lock: another Make may have emptied it.
  struct stat st {};
  if (calls.fstat(fd, &st) != 0) return {errno, false};
  if (st.st_size > 0) {
    const int errnum = backup_name(path, backup, calls) ? keep_backup(path, st, backup, calls, steps) : errno;
    if (errnum != 0) return {errnum, true};
    if (calls.ftruncate(fd, 0) != 0) return {errno, false};
  }
  calls.flock(fd, LOCK_UN);
  return {};
}
