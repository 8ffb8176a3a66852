#include "name_walk.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interrupted_calls.h"

namespace {

// A folder the walk passes through is held only to look names up in it,
// which asks no more of it than following the name through it does. The
// portable way without O_SEARCH needs read access to it as well.
#if LEXVOCAB_LINUX
constexpr int kPassing = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kPassing = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kPassing = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// How an open without following says that it met a link: POSIX and Linux
// say ELOOP, some systems EMLINK; a folder's open with O_DIRECTORY may say
// ENOTDIR instead, and a create in a sticky folder EACCES, where the kernel
// guards another user's names there.
bool may_be_a_link(int errnum) { return errnum == ELOOP || errnum == EMLINK || errnum == ENOTDIR || errnum == EACCES; }

}  // namespace

bool may_follow_link(const FileStatus& folder, UserId link_owner, UserId user) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link_owner == user || link_owner == folder.st_uid;
}

// Room is left behind the folder's part for a last name and what a backup
// adds to it ("~", ".PID-N").
constexpr std::size_t kLongestFolderSpelling = PATH_MAX - NAME_MAX - 32;
constexpr char kCutSpelling[] = ".../";

bool NameWalk::spell_folder(const char* part) {
  const std::size_t length = std::strlen(part);
  if (folder_length_ + length + 1 >= kLongestFolderSpelling) {
    std::memcpy(followed_, kCutSpelling, sizeof kCutSpelling);
    folder_length_ = sizeof kCutSpelling - 1;
    spelled_whole_ = false;
  }
  std::memcpy(followed_ + folder_length_, part, length);
  folder_length_ += length;
  if (followed_[folder_length_ - 1] != '/') followed_[folder_length_++] = '/';
  followed_[folder_length_] = '\0';
  return true;
}

void NameWalk::spell_last() { std::memcpy(followed_ + folder_length_, name_, std::strlen(name_) + 1); }

bool NameWalk::from_root() {
  folder_length_ = 0;
  spelled_whole_ = true;
  return hold(calls_.openat(AT_FDCWD, "/", kPassing, 0)) && spell_folder("/");
}

bool NameWalk::start(const char* path) {
  let_folder_go();
  refused_ = false;
  links_ = 0;
  folder_length_ = 0;
  spelled_whole_ = true;
  followed_[0] = '\0';
  name_[0] = '\0';
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  at_ = kRestSize - 1 - length;
  std::memcpy(rest_ + at_, path, length + 1);
  if (path[0] == '/') return from_root();
  folder_ = AT_FDCWD;
  return true;
}

// The next part of rest_ into name_. A name that ends in a slash names a
// folder, so after a last slash comes "." as the last name; so too when
// nothing but slashes is left (a link to "/").
bool NameWalk::take_name(bool& last) {
  const std::size_t before = at_;
  while (rest_[at_] == '/') ++at_;
  if (rest_[at_] == '\0' && at_ != before) {
    at_ = kRestSize - 2;
    rest_[at_] = '.';
  }
  const char* from = rest_ + at_;
  const char* end = std::strchr(from, '/');
  if (end == nullptr) end = from + std::strlen(from);
  const auto length = static_cast<std::size_t>(end - from);
  if (length >= sizeof name_) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(name_, from, length);
  name_[length] = '\0';
  at_ += length;
  last = rest_[at_] == '\0';
  if (!last) {
    while (rest_[at_] == '/') ++at_;
    if (rest_[at_] == '\0') {
      at_ = kRestSize - 2;
      rest_[at_] = '.';
    }
  }
  return true;
}

bool NameWalk::one_more_link() {
  if (++links_ <= kMostLinks) return true;
  errno = ELOOP;
  return false;
}

bool NameWalk::links_are_the_kernels() {
#if LEXVOCAB_LINUX
  constexpr long kProcFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
  struct statfs system {};
  int fd = folder_;
  if (folder_ == AT_FDCWD) fd = calls_.openat(AT_FDCWD, ".", kPassing, 0);
  const bool kernels = fd >= 0 && calls_.fstatfs(fd, &system) == 0 && system.f_type == kProcFileSystem;
  if (fd >= 0 && fd != folder_) calls_.close(fd);
  return kernels;
#else
  // Elsewhere /dev/fd and /proc, where there are such, are no links.
  return false;
#endif
}

// Called when name_ could not be opened with `errnum`, which a link may
// give: if it is a link the rule lets the user follow, its text takes the
// place of the name in what is left to walk, or, for one of the kernel's
// own where `kernel_may_follow`, the kernel is to follow it. Otherwise the
// walk fails, with `errnum` when the name is no link or cannot be looked
// at.
NameWalk::Step NameWalk::follow_if_link(int errnum, bool last, bool kernel_may_follow) {
  FileStatus link{};
  if (calls_.fstatat(folder_, name_, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
    errno = errnum;
    return Step::Failed;
  }
  if (!one_more_link()) return Step::Failed;
  FileStatus here{};
  if (calls_.fstatat(folder_, ".", &here, 0) != 0) return Step::Failed;
  if (!may_follow_link(here, link.st_uid, calls_.geteuid())) {
    spell_last();
    refused_ = true;
    refused_owner_ = link.st_uid;
    errno = EACCES;
    return Step::Failed;
  }
  // Its text may name another file than the one it stands for (a deleted
  // file's, "... (deleted)"), or none ("pipe:[...]").
  if (kernel_may_follow && links_are_the_kernels()) return Step::KernelsLink;
  // Read in the same folder: in a shared one, nobody else may replace a
  // link of the user's or of the folder's owner; elsewhere the rule does
  // not ask who made it. The text goes in front of what is left.
  char target[PATH_MAX];
  const ssize_t got = calls_.readlinkat(folder_, name_, target, sizeof target);
  if (got < 0) return Step::Failed;
  const auto length = static_cast<std::size_t>(got);
  if (length == 0 || length == sizeof target) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return Step::Failed;
  }
  const std::size_t room = last ? length : length + 1;  // a slash before the parts after the link
  if (room > at_) {
    errno = ENAMETOOLONG;
    return Step::Failed;
  }
  at_ -= room;
  std::memcpy(rest_ + at_, target, length);
  if (!last) rest_[at_ + length] = '/';
  if (target[0] != '/') return Step::WalkOn;
  return from_root() ? Step::WalkOn : Step::Failed;
}

NameWalk::Step NameWalk::step_into() {
  int fd = calls_.openat(folder_, name_, kPassing, 0);
  if (fd < 0) {
    const Step step = may_be_a_link(errno) ? follow_if_link(errno, false, true) : Step::Failed;
    if (step != Step::KernelsLink) return step;
    fd = calls_.openat(folder_, name_, kPassing & ~O_NOFOLLOW, 0);
    if (fd < 0) return Step::Failed;
  }
  hold(fd);
  return spell_folder(name_) ? Step::WalkOn : Step::Failed;
}

NameWalk::Step NameWalk::open_last(int flags, int fifo_flags, mode_t mode, FileStatus& st, int& fd) {
  for (;;) {
    int use = flags;
    if (fifo_flags != flags) {
      // Which access a FIFO gets is decided before it is opened: opening it
      // for reading too would make the program a reader of its own words.
      FileStatus seen{};
      if (calls_.fstatat(folder_, name_, &seen, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(seen.st_mode)) {
          const Step step = follow_if_link(ELOOP, true, true);
          if (step != Step::KernelsLink) return step;
          // Where it leads is looked at through it.
          if (calls_.fstatat(folder_, name_, &seen, 0) != 0) return Step::Failed;
        }
        if (S_ISFIFO(seen.st_mode)) use = fifo_flags;
      }
    }
    fd = until_not_interrupted(steps_, [&] { return calls_.openat(folder_, name_, use | O_NOFOLLOW, mode); });
    if (fd < 0) {
      const Step step = may_be_a_link(errno) ? follow_if_link(errno, true, true) : Step::Failed;
      if (step != Step::KernelsLink) return step;
      // The kernel reaches the very file its link stands for.
      fd = until_not_interrupted(steps_, [&] { return calls_.openat(folder_, name_, use, mode); });
      if (fd < 0) return Step::Failed;
    }
    int errnum = 0;
    if (calls_.fstat(fd, &st) != 0) {
      errnum = errno;
    } else if (use == fifo_flags || !S_ISFIFO(st.st_mode)) {
      spell_last();
      return Step::Done;
    }
    calls_.close(fd);
    fd = -1;
    errno = errnum;
    // Else a FIFO came in its place after the look: opened again, as one.
    if (errnum != 0 || !one_more_link()) return Step::Failed;
  }
}

// A kernel's link that stands for a file has no folder to reach: its text
// is walked, and whoever asked for the folder checks that the name there
// is the file itself (backup.h), so another file of that name is refused.
NameWalk::Step NameWalk::look_at_last() {
  FileStatus seen{};
  if (calls_.fstatat(folder_, name_, &seen, AT_SYMLINK_NOFOLLOW) != 0) return Step::Failed;
  if (S_ISLNK(seen.st_mode)) return follow_if_link(ELOOP, true, false);
  spell_last();
  return Step::Done;
}

int NameWalk::open(const char* path, int flags, int fifo_flags, mode_t mode, FileStatus& st) {
  if (!start(path)) return -1;
  for (;;) {
    bool last = false;
    if (!take_name(last)) return -1;
    int fd = -1;
    const Step step = last ? open_last(flags, fifo_flags, mode, st, fd) : step_into();
    if (step == Step::Failed) return -1;
    if (step == Step::Done) return fd;
  }
}

bool NameWalk::reach(const char* path) {
  if (!start(path)) return false;
  for (;;) {
    bool last = false;
    if (!take_name(last)) return false;
    const Step step = last ? look_at_last() : step_into();
    if (step == Step::Failed) return false;
    if (step == Step::Done) return true;
  }
}

void NameWalk::describe_refusal(std::span<char> out) const {
  // The folder as the links spell it, without its last slash but for "/".
  int shown = static_cast<int>(folder_length_);
  if (shown > 1) --shown;
  std::snprintf(out.data(), out.size(),
                "the link '%s' is owned by user %ld, neither you nor the owner of the shared folder '%.*s', so it is "
                "not followed",
                followed_, static_cast<long>(refused_owner_), shown == 0 ? 1 : shown, shown == 0 ? "." : followed_);
}
