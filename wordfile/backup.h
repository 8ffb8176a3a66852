#pragma once
// The copy a word file leaves behind before it is emptied: "words.dat"
// keeps its old bytes in "words.dat~", the backup name of Unix editors, so
// that making a new file over an old name by mistake loses nothing.

#include <limits.h>
#include <sys/stat.h>

#include "file_calls.h"
#include "file_step.h"

// Where a backup goes: beside the file that `path` finally names once every
// symbolic link is followed, named after that file with "~" added. A hard
// link's backup is beside the name used. False, with errno set, when the
// name cannot be followed to its end; `backup` then holds `path` with "~"
// added, for the message.
bool backup_name(const char* path, char (&backup)[PATH_MAX], const FileCalls& calls = posix_file_calls());

// Copies the regular file open as `fd` (`seen` is its fstat) to `backup`,
// replacing an older backup, and makes the copy durable before it returns:
// the copy is written and synced without a name where the file system
// allows it (else under a temporary name beside it), then named, then its
// directory is synced. The file's bytes are read through a descriptor of
// its own, opened by `path` and checked to be the same file. Gives 0, or
// the errno of the call that failed: then no new file is left and an older
// backup is as it was. The copy attends through `steps` to what arrives
// meanwhile, so every end of the program works during it (an end that
// unwinds, and one by a signal, which removes the copy by name where it has
// one); then, too, nothing is left behind. Nothing is allocated.
int keep_backup(const char* path, const struct stat& seen, const char* backup,
                const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {});

// How emptying a file that holds words ended.
struct Emptying {
  int errnum = 0;              // 0: the file is empty; else the errno of the call that failed
  bool backup_failed = false;  // the words could not be kept, in the backup `backup` names
};

// Empties the regular file open for writing as `fd` (by the name `path`)
// once its words are safe in its backup, under a lock: a second Make of the
// same file waits for it, then finds the file empty and keeps the older
// backup; a word being added waits too, and goes into the emptied file. A
// file system without locks still gets its backup. The wait for the lock
// and the copy attend through `steps`, as keep_backup's. On success the
// lock is given back; on failure every file is as it was, and the lock goes
// with the descriptor's close.
Emptying empty_keeping_words(int fd, const char* path, char (&backup)[PATH_MAX],
                             const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {});
