/*
 * Checks identity and size first, which costs no reading, then reopens the file and compares it
 * block by block with the copy in memory, stopping at the first difference.
 */
#include "file_snapshot.h"

#include <cerrno>
#include <cstring>

#include "interrupted_calls.h"
#include "same_file.h"

namespace {

constexpr std::size_t kBlock = 64u << 10;

}  // namespace

int compare_with_snapshot(const FileStatus& now, const char* path, const FileSnapshot& read, const FileCalls& calls,
                          const FileStepHooks& steps) {
  if (now.st_dev != read.device || now.st_ino != read.inode ||
      static_cast<std::size_t>(now.st_size) != read.bytes.size())
    return kChangedSinceRead;
  // Opened by the name: a file renamed over it since the open is another.
  const Descriptor again(calls, open_same_file(calls, path, now));
  // A name that no longer exists counts as a change, not as a failed call.
  if (again.fd() < 0) return errno == ESTALE || errno == ENOENT ? kChangedSinceRead : errno;
  char block[kBlock];
  std::size_t at = 0;
  for (;;) {
    const ssize_t got = until_not_interrupted(steps, [&] { return calls.read(again.fd(), block, sizeof block); });
    if (got < 0) return errno;
    // The file may shrink after `now` was taken: with 100 bytes kept and 60 found, `at` is 60
    // here.
    if (got == 0) return at == read.bytes.size() ? 0 : kChangedSinceRead;
    const auto length = static_cast<std::size_t>(got);
    // `at` never passes the size, so the subtraction cannot wrap; a file that has grown stops
    // here, before memcmp would read beyond the copy.
    if (length > read.bytes.size() - at || std::memcmp(block, read.bytes.data() + at, length) != 0)
      return kChangedSinceRead;
    at += length;
  }
}
