#include "backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interrupted_calls.h"
#include "name_walk.h"
#include "same_file.h"

namespace {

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

// The folder a walk reached, opened for reading, so that it can be synced
// and its names read: the walk's own may serve only to look names up.
int open_to_sync(const FileCalls& calls, const NameWalk& walk) {
  return calls.openat(walk.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// A folder that may be passed through and written but not read can take
// the backup all the same; only it cannot be synced or its names read.
constexpr int kNotReadable = -2;
int open_to_sync_if_readable(const FileCalls& calls, const NameWalk& walk) {
  const int fd = open_to_sync(calls, walk);
  return fd < 0 && errno == EACCES ? kNotReadable : fd;
}

// Opens the file for the copy by its name in `folder`, if that still is
// the file `seen` describes; a name made a link meanwhile is not followed.
// Non-blocking, so that a FIFO put there meanwhile cannot make it wait.
int open_same_file(const FileCalls& calls, int folder, const char* name, const FileStatus& seen) {
  const int fd = calls.openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ELOOP) errno = ESTALE;  // replaced by a link meanwhile
    return -1;
  }
  FileStatus st{};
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

#if LEXVOCAB_LINUX
// Whether everything of `from` has been read. Keeps errno.
bool at_the_end(const FileCalls& calls, int from) {
  const int errnum = errno;
  FileStatus st{};
  const FileOffset at = calls.lseek(from, 0, SEEK_CUR);
  const bool end = at >= 0 && calls.fstat(from, &st) == 0 && at >= st.st_size;
  errno = errnum;
  return end;
}
#endif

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
      // A copy that has reached the file-size limit exactly is refused even
      // the look at the end that would give 0.
      if (errno == EFBIG && at_the_end(calls, from)) return 0;
      return errno;
    }
    attend_if_asked(steps);
  }
#endif
  return copy_through_buffer(calls, steps, from, to);
}

// A file system that cannot sync a file of this kind has nothing to sync.
int synced(const FileCalls& calls, int fd) { return calls.fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

// The copy on its way to being the backup, in the folder held as
// `folder`; `backup` is the backup's name as the links give it, its last
// part the name in that folder. The copy has no name while it grows where
// the file system allows (a SIGKILL then leaves nothing), else a temporary
// name beside the backup. Whatever stops it before it is named (a failure,
// a Ctrl-Break that unwinds, a signal that does not) removes it.
class PendingCopy {
 public:
  // `unnamed`: tried without a name first, where the system has such files.
  // `spelled_whole`: `backup` names it from where the program runs, so that
  // an end by a signal can remove a named copy by that name.
  PendingCopy(const FileCalls& calls, const FileStepHooks& steps, int folder, const char* backup, bool unnamed,
              bool spelled_whole)
      : calls_(calls),
        steps_(steps),
        folder_(folder),
        backup_(backup),
        in_folder_(directory_length(backup)),
        removable_by_name_(spelled_whole),
        named_fallback_(!unnamed) {}
  ~PendingCopy() {
    if (fd_ >= 0) calls_.close(fd_);
    forget_name(true);
  }
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;

  // Makes the empty copy, as private as the file it copies and, where the
  // program may give it (as root), its owner's and group's, so that the
  // owner can read their old words; otherwise the runner's, as cp leaves
  // it. 0 or an errno.
  int create(const FileStatus& seen) {
    const int errnum = make(seen.st_mode & 0777);
    if (errnum == 0) calls_.fchown(fd_, seen.st_uid, seen.st_gid);
    return errnum;
  }

  int fill_from(int from) { return copy_bytes(calls_, steps_, from, fd_); }

  // Synced, then given the backup's name, replacing an older backup. 0 or
  // an errno.
  int name_as_backup() {
    if (const int errnum = synced(calls_, fd_); errnum != 0) return errnum;
#if LEXVOCAB_LINUX
    if (!named_fallback_) {
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
      // With no older backup it is linked straight to its name, so that no
      // kill can leave it under another.
      if (calls_.linkat(AT_FDCWD, self, folder_, backup_ + in_folder_, AT_SYMLINK_FOLLOW) == 0) return closed_named();
      // linkat never replaces a name, so the copy is linked under a
      // temporary one and then renamed over the older backup.
      for (int attempt = 0; !named_; ++attempt) {
        if (errno != EEXIST) {
          // No /proc to name it through: made again, under a name.
          refused_name_ = errno == ENOENT;
          return errno;
        }
        if (attempt == 10 || !temporary_name(attempt)) return attempt == 10 ? EEXIST : ENAMETOOLONG;
        if (calls_.linkat(AT_FDCWD, self, folder_, name_ + in_folder_, AT_SYMLINK_FOLLOW) == 0) take_name();
      }
    }
#endif
    const int fd = fd_;
    fd_ = -1;
    // A late failure to store the bytes shows at the close.
    if (calls_.close(fd) != 0) return errno;
    if (calls_.renameat(folder_, name_ + in_folder_, folder_, backup_ + in_folder_) != 0) return errno;
    forget_name(false);
    return 0;
  }

  // Only where a copy without a name found no /proc to name it through.
  bool to_be_made_again() const { return refused_name_; }

 private:
  int make([[maybe_unused]] mode_t mode) {
#if LEXVOCAB_LINUX
    if (!named_fallback_) {
      fd_ = calls_.openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (fd_ >= 0) return 0;
      // A file system without unnamed files says so in one of these ways.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
      named_fallback_ = true;
    }
#endif
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (!temporary_name(attempt)) return ENAMETOOLONG;
      fd_ = calls_.openat(folder_, name_ + in_folder_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        take_name();
        return 0;
      }
      if (errno != EEXIST) return errno;  // else a name of a run still going: passed by
    }
    return EEXIST;
  }

#if LEXVOCAB_LINUX
  // The copy linked straight to its name is closed; a late failure to
  // store its bytes takes the name away again, as no backup is better than
  // a doubtful one.
  int closed_named() {
    const int fd = fd_;
    fd_ = -1;
    if (calls_.close(fd) == 0) return 0;
    const int errnum = errno;
    calls_.unlinkat(folder_, backup_ + in_folder_, 0);
    return errnum;
  }
#endif

  bool temporary_name(int attempt) {
    const int length = std::snprintf(name_, sizeof name_, "%s.%ld-%d", backup_, static_cast<long>(::getpid()), attempt);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof name_;
  }
  void take_name() {
    named_ = true;
    if (removable_by_name_) steps_.remove_at_signal_end(name_);
  }
  void forget_name(bool remove) {
    if (!named_) return;
    if (removable_by_name_) steps_.remove_at_signal_end(nullptr);
    if (remove) calls_.unlinkat(folder_, name_ + in_folder_, 0);
    named_ = false;
  }

  const FileCalls& calls_;
  const FileStepHooks& steps_;
  const int folder_;
  const char* const backup_;
  const std::size_t in_folder_;  // where the name in the folder begins, in backup_ and name_
  const bool removable_by_name_;
  int fd_ = -1;
  bool named_ = false;                    // name_ is on the disk and not yet the backup
  [[maybe_unused]] bool named_fallback_;  // read only where unnamed files exist
  bool refused_name_ = false;
  char name_[PATH_MAX] = {};
};

int copy_to(const FileCalls& calls, const FileStepHooks& steps, int from, const FileStatus& seen, int folder,
            const char* backup, bool spelled_whole) {
  for (bool unnamed = true;; unnamed = false) {
    PendingCopy copy(calls, steps, folder, backup, unnamed, spelled_whole);
    int errnum = copy.create(seen);
    if (errnum == 0) errnum = copy.fill_from(from);
    if (errnum == 0) errnum = copy.name_as_backup();
    if (!unnamed || !copy.to_be_made_again()) return errnum;
    if (calls.lseek(from, 0, SEEK_SET) != 0) return errno;
  }
}

// The process number in `entry` when it is a temporary copy of `backup`
// (its name, a dot, a process number, a dash and an attempt), else 0.
pid_t temporary_copy_of(const char* entry, const char* backup) {
  const std::size_t length = std::strlen(backup);
  if (std::strncmp(entry, backup, length) != 0 || entry[length] != '.') return 0;
  const char* at = entry + length + 1;
  long long pid = 0;
  const char* digits = at;
  while (*at >= '0' && *at <= '9' && pid <= INT_MAX) pid = pid * 10 + (*at++ - '0');
  if (at == digits || pid > INT_MAX || *at++ != '-') return 0;
  const char* attempt = at;
  while (*at >= '0' && *at <= '9') ++at;
  return at != attempt && *at == '\0' ? static_cast<pid_t>(pid) : 0;
}

// Gives each name in the folder open as `fd` to `visit`, and closes `fd`.
// A folder that cannot be read is passed by, as if empty.
template <class Visit>
void for_each_name(const FileCalls& calls, int fd, Visit visit) {
#if LEXVOCAB_LINUX
  alignas(dirent64) char records[8192];
  for (;;) {
    const ssize_t got = calls.getdents64(fd, records, sizeof records);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(records + at);
      visit(entry->d_name);
      at += entry->d_reclen;
    }
  }
  calls.close(fd);
#else
  FolderStream* names = calls.fdopendir(fd);
  if (names == nullptr) {
    calls.close(fd);
    return;
  }
  while (const FolderEntry* entry = calls.readdir(names)) visit(entry->d_name);
  calls.closedir(names);
#endif
}

// A run killed after naming its copy and before renaming it over the older
// backup (or, where there are no unnamed files, while copying) left it
// under its temporary name. The next backup of the same file removes each
// such copy of this user whose run has ended, so none outlives it; another
// user's, a run's still going and any other name stay; a removal reaches
// the disk with the folder's sync (`readable`), so a power cut cannot bring
// the copy back. Nothing here fails the backup.
void remove_left_copies(const FileCalls& calls, int folder, int readable, const char* backup) {
  const int fd = calls.openat(readable, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  bool removed = false;
  for_each_name(calls, fd, [&](const char* name) {
    const pid_t pid = temporary_copy_of(name, backup);
    FileStatus st{};
    if (pid != 0 && pid != ::getpid() && calls.fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == calls.geteuid() && calls.signals->kill(pid, 0) != 0 && errno == ESRCH &&
        calls.unlinkat(folder, name, 0) == 0)
      removed = true;
  });
  if (removed) synced(calls, readable);
}

// The reason in words for a walk's failure.
using Why = std::array<char, kLongestFailureDetail + 1>;

// The errno of a walk that failed, with the walk's reason in `why` when it
// met a link the rule does not follow.
int walk_failure(const NameWalk& walk, Why& why) {
  const int errnum = errno;
  if (walk.refused_link()) walk.describe_refusal(why);
  return errnum;
}

// The walk from `path` to the folder of the file open as `seen`, following
// its links as the open did (name_walk.h): the walk holds that folder, and
// `readable` gets it opened for reading where it may be read (else
// kNotReadable).
// 0 or an errno.
int reach_folder(const FileCalls& calls, const char* path, NameWalk& walk, Descriptor& readable, Why& why) {
  if (!walk.reach(path)) return walk_failure(walk, why);
  readable.reset(open_to_sync_if_readable(calls, walk));
  return readable.fd() == -1 ? errno : 0;
}

// Copies the regular file open as one descriptor (`seen` is its fstat) to
// its backup, replacing an older one, and makes the copy durable before it
// returns. The backup goes into the folder that holds that file, found by
// following `path` through its symbolic links (under the rule of shared
// folders, name_walk.h) and held as a descriptor while the file's name in
// it is checked to reach that very file: a name changed meanwhile makes it
// refuse, never write elsewhere. It is named
// after the file with "~" added (a hard link's backup is beside the name
// used) and takes the file's mode, and its owner and group where the
// program may give them. The copy is written and synced without a name
// where the file system allows it (else under a temporary name beside it),
// then named, then the folder is synced; then a temporary copy that a
// killed run of this user left beside it is removed. `backup` gets the
// backup's name as the links gave it, for a message ("path~" when they
// could not be followed), and `why` the walk's reason in words when it
// met a link the rule does not follow. Gives 0, or the errno of the call that failed:
// then no new file is left and every file is as it was. Every end of the
// program works during the copy, which attends through `steps` to what
// arrives meanwhile (an end that unwinds, and one by a signal, which removes
// the copy by name where it has one); then, too, nothing is left behind.
// Nothing is allocated on Linux; elsewhere the C library's directory
// stream may take heap to read the folder's names.
int keep_backup(const char* path, const FileStatus& seen, char (&backup)[PATH_MAX], const FileCalls& calls,
                const FileStepHooks& steps, Why& why) {
  NameWalk walk(calls, steps);
  Descriptor readable(calls, -1);
  int errnum = reach_folder(calls, path, walk, readable, why);
  if (errnum == 0 && !joined(backup, walk.followed(), std::strlen(walk.followed()), "~")) errnum = ENAMETOOLONG;
  if (errnum != 0) {
    std::snprintf(backup, sizeof backup, "%s~", path);
    return errnum;
  }
  // The backup's name must be on the disk before the file is emptied: by
  // the folder's sync, or, for a folder that may not be read, by the sync
  // of its whole file system where there is one; elsewhere such a folder
  // is refused before anything is made.
  const bool folder_readable = readable.fd() >= 0;
#if !LEXVOCAB_LINUX
  if (!folder_readable) return EACCES;
#endif
  const std::size_t in_folder = directory_length(walk.followed());
  {
    const Descriptor from(calls, open_same_file(calls, walk.folder(), walk.name(), seen));
    if (from.fd() < 0) return errno;
    errnum = copy_to(calls, steps, from.fd(), seen, walk.folder(), backup, walk.spelled_whole());
#if LEXVOCAB_LINUX
    if (errnum == 0 && !folder_readable && calls.syncfs(from.fd()) != 0) errnum = errno;
#endif
  }
  if (!folder_readable) return errnum;
  if (errnum == 0) errnum = synced(calls, readable.fd());
  // Only a backup made touches anything else: a refused one leaves every
  // file as it was.
  if (errnum == 0) remove_left_copies(calls, walk.folder(), readable.fd(), backup + in_folder);
  return errnum;
}

// Syncs the folder that holds the file open with this device and inode,
// found from `path` as the backup's is, so that a name just made reaches
// the disk. 0 or an errno; a folder that may not be read cannot be synced
// and gives 0; `why` as keep_backup's.
int sync_folder_of(const char* path, FileDevice device, FileInode inode, const FileCalls& calls, Why& why) {
  NameWalk walk(calls);
  Descriptor folder(calls, -1);
  if (!walk.reach(path)) return walk_failure(walk, why);
  folder.reset(open_to_sync_if_readable(calls, walk));
  if (folder.fd() == kNotReadable) return 0;
  if (folder.fd() < 0) return errno;
  FileStatus st{};
  if (calls.fstatat(walk.folder(), walk.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (st.st_dev != device || st.st_ino != inode) return ESTALE;  // replaced meanwhile
  return synced(calls, folder.fd());
}

// Empties the regular file open for writing as `fd` (by the name `path`)
// once its words are safe in its backup, under a lock: a second Make of the
// same file waits for it, then finds the file empty and keeps the older
// backup; a word being added waits too, and goes into the emptied file. A
// file system without locks still gets its backup. The wait for the lock
// and the copy attend through `steps`, as keep_backup's. On success the
// lock is given back; on failure every file is as it was, and the lock goes
// with the descriptor's close. Given `unchanged_since`, the file is first
// compared with it under the lock, and one that has changed since it was
// read is left as it is, as is its older backup.
Emptying empty_keeping_words(int fd, const char* path, char (&backup)[PATH_MAX], const FileCalls& calls,
                             const FileStepHooks& steps, const FileSnapshot* unchanged_since) {
  until_not_interrupted(steps, [&] { return calls.flock(fd, LOCK_EX); });
  // Looked at again under the lock: another Make may have emptied it.
  FileStatus st{};
  if (calls.fstat(fd, &st) != 0) return {errno, false};
  if (unchanged_since != nullptr) {
    const int same = compare_with_snapshot(st, path, *unchanged_since, calls, steps);
    if (same == kChangedSinceRead) return {0, false, true};
    if (same != 0) return {same, false};
  }
  if (st.st_size > 0) {
    Emptying refused;
    refused.backup_failed = true;
    refused.errnum = keep_backup(path, st, backup, calls, steps, refused.why);
    if (refused.errnum != 0) return refused;
    if (calls.ftruncate(fd, 0) != 0) return {errno, false};
  }
  calls.flock(fd, LOCK_UN);
  return {};
}

}  // namespace

Emptying ready_for_new_words(int fd, const char* path, const CreateOpen& opened, char (&backup)[PATH_MAX],
                             const FileCalls& calls, const FileStepHooks& steps, const FileSnapshot* unchanged_since) {
  if (opened.size == 0) {
    Emptying refused;
    refused.errnum = sync_folder_of(path, opened.device, opened.inode, calls, refused.why);
    if (refused.errnum != 0) return refused;
  }
  if (opened.size > 0 || unchanged_since != nullptr)
    return empty_keeping_words(fd, path, backup, calls, steps, unchanged_since);
  return {};
}
