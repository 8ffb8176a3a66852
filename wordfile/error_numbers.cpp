#include "error_numbers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "file_name.h"

namespace {

// Tells "no such path" from "no such file": the name was not found, but is
// its directory part there? Only names as long as a bound name are checked,
// in a fixed buffer, so this never allocates; a longer one counts as a
// missing file.
bool directory_part_missing(const char* path, const FileCalls& calls) {
  if (path == nullptr) return false;
  char parent[kBoundPathLength + 1];
  const std::size_t length = ::strnlen(path, sizeof parent);
  if (length == sizeof parent) return false;
  std::size_t slash = length;
  while (slash > 0 && kFolderSeparators.find(path[slash - 1]) == std::string_view::npos) --slash;
  if (slash == 0) return false;  // no directory part: the current directory
  if (slash == 1) return false;  // the root directory
  std::memcpy(parent, path, slash - 1);
  parent[slash - 1] = '\0';
  FileStatus st{};
  if (calls.stat(parent, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return !S_ISDIR(st.st_mode);
}

}  // namespace

std::uint16_t error_number(int errnum, const char* path, const FileCalls& calls) {
  switch (errnum) {
    case ENOENT:
      return directory_part_missing(path, calls) ? kNoSuchPath : kNoSuchFile;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kNoSuchPath;
    case EMFILE:
    case ENFILE:
      return kNoFreeHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskFull;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kNotReady;
    case EIO:
    default:
      // Anything the old file services had no word for is a general failure.
      return kGeneralFailure;
  }
}
