#pragma once
// The types and names of the word file's calls table (file_calls.h). On
// POSIX they are the system's own. On Windows, where the C library's are
// wrong for the job (an inode that is always 0 and 16 bits wide, a 32-bit
// offset, no owner numbers) or missing (links, locks, the flags of an
// open), they are the table's own, with the meaning POSIX gives them, and
// the Windows table (file_calls_windows.cpp) fills them in.

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#ifdef _WIN32

#include <fcntl.h>
#include <limits.h>

#include <cstdint>

// A name's last part in UTF-8: 255 UTF-16 units, each at most 3 bytes.
#ifndef NAME_MAX
#define NAME_MAX (3 * 255)
#endif

using FileOffset = std::int64_t;
using FileDevice = std::uint64_t;  // the volume's serial number
using FileInode = std::uint64_t;   // the file's 64-bit index on its volume
using UserId = unsigned;           // Windows gives no owner numbers: always 0
using GroupId = unsigned;

// A file's status, as fstat gives it: the same names, the right widths.
struct FileStatus {
  FileDevice st_dev = 0;
  FileInode st_ino = 0;
  unsigned st_mode = 0;  // the kind (S_IFREG, S_IFDIR, S_IFCHR, S_IFIFO, S_IFLNK) and 0666 or, read-only, 0444
  FileOffset st_size = 0;
  UserId st_uid = 0;
  GroupId st_gid = 0;
};

// A folder's names, read one at a time.
struct FolderStream;
struct FolderEntry {
  char d_name[3 * 260 + 1];  // UTF-8, as every name the table takes
};

// What POSIX has and Windows lacks, with values the Windows table alone
// reads. Handles are never inherited unless asked, have no controlling
// terminal, and a file never blocks: those flags ask nothing there.
inline constexpr int O_CLOEXEC = 0;
inline constexpr int O_NOCTTY = 0;
inline constexpr int O_NONBLOCK = 0;
inline constexpr int O_NOFOLLOW = 0x100000;  // a reparse point is opened as itself, and refused (ELOOP)
inline constexpr int O_DIRECTORY = 0x200000;
inline constexpr int O_PATH = 0x400000;  // only to find it: its attributes and its place
inline constexpr int AT_FDCWD = -100;
inline constexpr int AT_SYMLINK_NOFOLLOW = 0x100;
inline constexpr int LOCK_EX = 2;
inline constexpr int LOCK_NB = 4;  // refused at once (EWOULDBLOCK) rather than waited for
inline constexpr int LOCK_UN = 8;
inline constexpr unsigned S_IFLNK = 0xA000;
constexpr bool S_ISLNK(unsigned mode) { return (mode & S_IFMT) == S_IFLNK; }
inline constexpr unsigned S_ISVTX = 01000;
inline constexpr int ESTALE = 200;  // beyond the C library's numbers

// A name's folders end at either slash.
inline constexpr std::string_view kFolderSeparators = "/\\";
// Windows takes every name in UTF-16, which the table makes from UTF-8:
// a bound name's PC characters go to it in UTF-8 always.
inline constexpr bool kNamesInUtf8Only = true;

#else

#include <dirent.h>

using FileOffset = off_t;
using FileDevice = dev_t;
using FileInode = ino_t;
using UserId = uid_t;
using GroupId = gid_t;
using FileStatus = struct stat;
using FolderStream = DIR;
using FolderEntry = struct dirent;

inline constexpr std::string_view kFolderSeparators = "/";
// A name's bytes are the file system's: the PC's own, or the terminal's
// UTF-8.
inline constexpr bool kNamesInUtf8Only = false;

#endif
