#pragma once
// A name followed to what it reaches one part at a time, as the kernel
// follows it, but from folders held as descriptors and with the rule of a
// shared folder built in: a symbolic link that sits in a sticky folder that
// everybody may write (/tmp, a class's shared folder) is followed only when
// it is the user's own or the folder owner's. Linux's fs.protected_symlinks
// makes the same rule, but the program cannot count on it being on. Every
// word file is opened through here, and its backup finds its folder here.
//
// Nothing can be changed under the walk: each name is looked up in the
// folder held at that moment, never by its text from the start again; each
// is opened without following a link, so a link put there meanwhile stops
// the open and is then looked at under the rule. Nothing is allocated.

#include <limits.h>
#include <sys/stat.h>

#include <cstddef>
#include <span>

#include "file_calls.h"
#include "file_step.h"

// True when `user` may follow a link owned by `link_owner` that sits in the
// folder `folder` describes.
bool may_follow_link(const FileStatus& folder, UserId link_owner, UserId user);

class NameWalk {
 public:
  // Every call goes through `calls`; a wait in an open attends through
  // `steps` to what arrives meanwhile.
  explicit NameWalk(const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {})
      : calls_(calls), steps_(steps) {}
  ~NameWalk() { let_folder_go(); }
  NameWalk(const NameWalk&) = delete;
  NameWalk& operator=(const NameWalk&) = delete;

  // Opens what `path` reaches with `flags` or, when it is a FIFO, with
  // `fifo_flags`: the kind is looked at first only where the two differ.
  // Waits as open(2) waits (a FIFO's other end), taking each signal on the
  // way. Gives the descriptor and its fstat in `st`, or -1 with errno
  // (EACCES with refused_link() for a link the rule does not follow).
  int open(const char* path, int flags, int fifo_flags, mode_t mode, FileStatus& st);
  // Walks `path` up to its last name, following that too while it is a
  // link, and looks at what it names; false, with errno, when it cannot.
  bool reach(const char* path);

  // After either: the folder that holds the last name, held until the walk
  // is destroyed or walks again (AT_FDCWD, or a descriptor that may serve
  // only to look names up in it); that name in it; and the whole name as
  // the links spell it (a relative link counts from the folder that holds
  // it), for messages. Where that would pass PATH_MAX, though the kernel
  // follows it, it starts again with ".../" at a folder: the walk goes on
  // from the folder held, which needs no whole name (then spelled_whole()
  // says false).
  int folder() const { return folder_; }
  const char* name() const { return name_; }
  const char* followed() const { return followed_; }
  bool spelled_whole() const { return spelled_whole_; }

  // The walk stopped at a link the rule does not follow.
  bool refused_link() const { return refused_; }
  // Why, in words, for the reason line: the link, its owner, the folder.
  void describe_refusal(std::span<char> out) const;

 private:
  // What one part of the walk came to: the end, more to walk, a link the
  // kernel must follow itself, or a failure (errno set).
  enum class Step : unsigned char { Done, WalkOn, KernelsLink, Failed };
  bool start(const char* path);
  bool from_root();  // the root becomes the folder held
  bool take_name(bool& last);
  bool one_more_link();  // false, with ELOOP, past the kernel's count
  Step step_into();      // the folder name_ names becomes the one held
  // name_ is a link: its text walked next, or the kernel's own followed by
  // the kernel where it may be.
  Step follow_if_link(int errnum, bool last, bool kernel_may_follow);
  Step open_last(int flags, int fifo_flags, mode_t mode, FileStatus& st, int& fd);
  Step look_at_last();
  // The links in the folder held are the kernel's own, which stand for an
  // open file or folder that their text need not name (Linux's /proc).
  bool links_are_the_kernels();
  bool hold(int fd) {  // false for a descriptor that failed
    if (fd < 0) return false;
    let_folder_go();
    folder_ = fd;
    return true;
  }
  void let_folder_go() {
    if (folder_ >= 0) calls_.close(folder_);
    folder_ = -1;
  }
  bool spell_folder(const char* part);  // adds a folder's name to followed_
  void spell_last();                    // followed_ becomes the folder's part and name_

  const FileCalls& calls_;
  const FileStepHooks steps_;
  int folder_ = -1;  // AT_FDCWD for where the program runs, which is never closed
  // The parts still to walk, at the end of rest_ and ended by its last
  // byte: a link's text goes in front of what follows the link. The name
  // and each of the kernel's 40 links may be up to PATH_MAX long, and a
  // link's text may hold more links, so all of them may be waiting at
  // once; only the pages the walk reaches are ever touched.
  static constexpr int kMostLinks = 40;  // as many as the kernel follows
  static constexpr std::size_t kRestSize = std::size_t{PATH_MAX} * (kMostLinks + 2);
  char rest_[kRestSize];
  std::size_t at_ = 0;  // the next of them in rest_
  char name_[NAME_MAX + 1] = {};
  char followed_[PATH_MAX] = {};
  std::size_t folder_length_ = 0;  // of followed_: the held folder's part, up to its last slash
  bool spelled_whole_ = true;
  int links_ = 0;
  bool refused_ = false;
  UserId refused_owner_ = 0;
};
