#pragma once
// The copy a word file leaves behind before it is emptied: "words.dat"
// keeps its old bytes in "words.dat~", the backup name of Unix editors, so
// that making a new file over an old name by mistake loses nothing.

#include <limits.h>
#include <sys/stat.h>

#include "file_calls.h"
#include "file_snapshot.h"
#include "file_step.h"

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
// could not be followed). Gives 0, or the errno of the call that failed:
// then no new file is left and every file is as it was. Every end of the
// program works during the copy, which attends through `steps` to what
// arrives meanwhile (an end that unwinds, and one by a signal, which removes
// the copy by name where it has one); then, too, nothing is left behind.
// Nothing is allocated on Linux; elsewhere the C library's directory
// stream may take heap to read the folder's names.
int keep_backup(const char* path, const struct stat& seen, char (&backup)[PATH_MAX],
                const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {});

// Syncs the folder that holds the file open with this device and inode,
// found from `path` as the backup's is, so that a name just made reaches
// the disk. 0 or an errno; a folder that may not be read cannot be synced
// and gives 0.
int sync_folder_of(const char* path, dev_t device, ino_t inode, const FileCalls& calls = posix_file_calls());

// How emptying a file that holds words ended.
struct Emptying {
  int errnum = 0;              // 0: the file is empty; else the errno of the call that failed
  bool backup_failed = false;  // the words could not be kept, in the backup `backup` names
  bool changed = false;        // not emptied: the file is no longer as it was read
};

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
Emptying empty_keeping_words(int fd, const char* path, char (&backup)[PATH_MAX],
                             const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {},
                             const FileSnapshot* unchanged_since = nullptr);

// The regular file a create has opened, as its open found it.
struct CreateOpen {
  off_t size = 0;  // bytes at the open
  dev_t device = 0;
  ino_t inode = 0;
};

// The create's step between its open and its first word, for the regular
// file open as `fd` by the name `path`. A name the open may have just made
// (an empty file) reaches the disk with its folder's sync
// (sync_folder_of), so that a power cut cannot take it away from the words
// synced later. A file that holds words, or one read before
// (`unchanged_since`, looked at under the lock even when it is empty), is
// emptied once they are safe in its backup (empty_keeping_words). A folder
// that cannot be synced fails it as a failed emptying does.
Emptying ready_for_new_words(int fd, const char* path, const CreateOpen& opened, char (&backup)[PATH_MAX],
                             const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {},
                             const FileSnapshot* unchanged_since = nullptr);
