#pragma once
// The copy a word file leaves behind before it is emptied: "words.dat"
// keeps its old bytes in "words.dat~", the backup name of Unix editors, so
// that making a new file over an old name by mistake loses nothing.

#include "file_calls.h"

// Copies the file at `path` to `path` + "~", replacing an older backup,
// when it is a regular file that holds at least one byte; an empty file,
// a device, a FIFO or a missing file gets none, and an older backup stays.
// The copy is made under a temporary name in the same directory and then
// renamed, so no half backup is ever seen. Any failure leaves no trace:
// the backup is skipped without a word. `path` itself is never changed,
// errno is kept, and nothing is allocated.
void keep_backup(const char* path, const FileCalls& calls = posix_file_calls());
