#pragma once
// The copy a word file leaves behind before it is emptied: "words.dat"
// keeps its old bytes in "words.dat~", the backup name of Unix editors, so
// that making a new file over an old name by mistake loses nothing. The
// create's one step here makes a new name durable, or locks, backs up and
// empties a file that holds words.

#include <limits.h>
#include <sys/stat.h>

#include <array>

#include "file_calls.h"
#include "file_snapshot.h"
#include "file_step.h"
#include "runtime.h"

// How emptying a file that holds words ended.
struct Emptying {
  int errnum = 0;              // 0: the file is empty; else the errno of the call that failed
  bool backup_failed = false;  // the words could not be kept, in the backup `backup` names
  bool changed = false;        // not emptied: the file is no longer as it was read
  // The walk's reason in words when it met a link the rule does not
  // follow (name_walk.h), for the reason line; else empty.
  std::array<char, kLongestFailureDetail + 1> why{};
};

// The regular file a create has opened, as its open found it.
struct CreateOpen {
  FileOffset size = 0;  // bytes at the open
  FileDevice device = 0;
  FileInode inode = 0;
};

// The create's step between its open and its first word, for the regular
// file open as `fd` by the name `path`. A name the open may have just made
// (an empty file) reaches the disk with its folder's sync, the folder found
// from `path` as the backup's is, so that a power cut cannot take it away
// from the words synced later. A file that holds words, or one read before
// (`unchanged_since`, looked at under the lock even when it is empty), is
// emptied once they are safe in its backup ("path~", beside the file the
// links reach), under a lock: a second Make of the same file waits for it,
// then finds the file empty and keeps the older backup. A folder that
// cannot be synced fails it as a failed emptying does; after any failure
// every file is as it was.
Emptying ready_for_new_words(int fd, const char* path, const CreateOpen& opened, char (&backup)[PATH_MAX],
                             const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {},
                             const FileSnapshot* unchanged_since = nullptr);
