#include <cerrno>
#include <cstring>

#include "interrupted_calls.h"
#include "name_walk.h"

// Windows follows a name itself, a reparse point (a symbolic link, a
// junction) as its own opens do: the walk is one open by the whole name,
// and the folder of the file it reaches is found from the handle
// (final_path), so that the backup goes beside the file itself, as it does
// on POSIX. Windows has no shared folders whose links another user may
// plant, so no link is refused.

int NameWalk::open(const char* path, int flags, int /*fifo_flags: no FIFOs have names there*/, mode_t mode,
                   FileStatus& st) {
  let_folder_go();
  refused_ = false;
  const int fd = until_not_interrupted(steps_, [&] { return calls_.openat(AT_FDCWD, path, flags, mode); });
  if (fd < 0) return -1;
  if (calls_.fstat(fd, &st) != 0) {
    const int errnum = errno;
    calls_.close(fd);
    errno = errnum;
    return -1;
  }
  std::strncpy(followed_, path, sizeof followed_ - 1);
  return fd;
}

bool NameWalk::reach(const char* path) {
  let_folder_go();
  refused_ = false;
  spelled_whole_ = true;
  const int fd = calls_.openat(AT_FDCWD, path, O_PATH, 0);
  if (fd < 0) return false;
  const ssize_t length = calls_.final_path(fd, followed_, sizeof followed_);
  const int errnum = errno;
  calls_.close(fd);
  if (length < 0) {
    errno = errnum;
    return false;
  }
  // The folder's part keeps its last slash, so that a drive's root stays
  // one ("C:/").
  const char* slash = std::strrchr(followed_, '/');
  const std::size_t last = slash == nullptr ? 0 : static_cast<std::size_t>(slash - followed_) + 1;
  if (last == 0 || std::strlen(followed_ + last) >= sizeof name_) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(name_, followed_ + last, std::strlen(followed_ + last) + 1);
  char folder[PATH_MAX];
  std::memcpy(folder, followed_, last);
  folder[last] = '\0';
  return hold(calls_.openat(AT_FDCWD, folder, O_PATH | O_DIRECTORY, 0));
}

void NameWalk::describe_refusal(std::span<char> out) const {
  if (!out.empty()) out[0] = '\0';  // never asked: no link is refused
}
