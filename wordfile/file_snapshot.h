#pragma once
// A word file as it was read whole, to tell before it is written anew
// whether another program has changed it since: added a word, made it anew,
// or put another file in its place.

#include <sys/stat.h>

#include <string>

#include "file_calls.h"
#include "file_step.h"

struct FileSnapshot {
  FileDevice device = 0;  // which file it was
  FileInode inode = 0;
  bool regular = false;
  // Larger than the reader would take: then `bytes` holds none of them and
  // `size` says how many there were when it looked.
  bool too_large = false;
  long long size = 0;
  std::string bytes;  // all of them
};

// The result of the comparison when the file is no longer as it was read.
inline constexpr int kChangedSinceRead = -1;

// Compares the regular file open by the name `path` (`now` is the fstat
// of that open) with `read`: the same device and inode, the name
// still reaching it, the same size and the same bytes, read again through
// a descriptor of its own, attending through `steps` as every long file
// step does. Gives 0 when it is as it was read, kChangedSinceRead when
// not, or the errno of a call that failed. Nothing is allocated.
int compare_with_snapshot(const FileStatus& now, const char* path, const FileSnapshot& read,
                          const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {});
