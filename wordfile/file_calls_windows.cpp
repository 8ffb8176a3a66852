// The word file's calls over Win32 handles, each with the meaning POSIX
// gives it, so that the word file and its backup are the same code on
// every system. A descriptor is this table's own number for a handle
// (never 0, 1 or 2); a folder's also keeps the folder's name, which the
// calls "at" a folder put in front of theirs. Names come as UTF-8 and go
// to Windows as UTF-16. Every failure leaves the errno that POSIX gives for
// it (the table of Windows' errors below), so the numbers the program
// leaves are made in one place for both (error_numbers.cpp).

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "file_calls.h"

namespace {

// Windows' errors as POSIX names them; anything else is an input/output
// error, the general failure. Windows' own numbers for a missing file (2)
// or path (3), no free handle (4), access denied (5), a write-protected
// disk (19), a drive not ready (21) and a general failure (31) are those
// the program leaves (2 to 5, and 131 more for the last three).
struct ErrorName {
  DWORD error;
  int errnum;
};
constexpr ErrorName kErrorNames[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},  // error_numbers.cpp tells the path from the file
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_READY, ENXIO},
    {ERROR_DEV_NOT_EXIST, ENXIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_INVALID_FUNCTION, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NOT_SUPPORTED, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
};

// -1, with the errno for Windows' last error.
int failed() {
  const DWORD error = ::GetLastError();
  errno = EIO;
  for (const ErrorName& name : kErrorNames)
    if (name.error == error) errno = name.errnum;
  return -1;
}

int failed_with(int errnum) {
  errno = errnum;
  return -1;
}

struct Slot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool appends = false;  // every write goes at the end as it is then
  bool folder = false;
  std::wstring name;  // a folder's, for the calls at it
};
constexpr int kFirstDescriptor = 3;
std::array<Slot, 64> slots;

Slot* slot_of(int fd) {
  const int at = fd - kFirstDescriptor;
  if (at < 0 || at >= static_cast<int>(slots.size()) || slots[at].handle == INVALID_HANDLE_VALUE) return nullptr;
  return &slots[at];
}

int take_slot(HANDLE handle, bool appends, bool folder, std::wstring name) {
  for (std::size_t at = 0; at < slots.size(); ++at) {
    if (slots[at].handle != INVALID_HANDLE_VALUE) continue;
    slots[at] = {handle, appends, folder, std::move(name)};
    return static_cast<int>(at) + kFirstDescriptor;
  }
  ::CloseHandle(handle);
  return failed_with(EMFILE);
}

// A UTF-8 name as Windows takes it: UTF-16, every '/' a '\'. False, with
// ENOENT, for bytes that are no UTF-8: no file has such a name.
bool wide(const char* name, std::wstring& out) {
  errno = ENOENT;
  const int length = static_cast<int>(std::strlen(name));
  out.assign(static_cast<std::size_t>(length), L'\0');
  const int made =
      length == 0 ? 0 : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, length, out.data(), length);
  if (length != 0 && made == 0) return false;
  out.resize(static_cast<std::size_t>(made));
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return true;
}

// `name` in the folder `dir` (AT_FDCWD: where the program runs); "." is
// the folder itself.
bool name_at(int dir, const char* name, std::wstring& out) {
  if (!wide(name, out)) return false;
  if (dir == AT_FDCWD) return true;
  const Slot* folder = slot_of(dir);
  if (folder == nullptr || !folder->folder) {
    errno = folder == nullptr ? EBADF : ENOTDIR;
    return false;
  }
  if (out == L".") {
    out = folder->name;
  } else {
    const bool ends_in_separator = !folder->name.empty() && folder->name.back() == L'\\';
    out = folder->name + (ends_in_separator ? L"" : L"\\") + out;
  }
  return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int status_of(HANDLE handle, FileStatus* st) {
  *st = FileStatus{};
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      st->st_mode = S_IFCHR | 0666;
      return 0;
    case FILE_TYPE_PIPE:
      st->st_mode = S_IFIFO | 0666;
      return 0;
    default:
      break;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return failed();
  // A reparse point is seen as itself only when opened so (O_NOFOLLOW).
  const unsigned kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? S_IFLNK
                        : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? S_IFDIR
                                                                                    : S_IFREG;
  st->st_mode = kind | ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666);
  st->st_dev = info.dwVolumeSerialNumber;
  st->st_ino = (static_cast<FileInode>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st->st_size = static_cast<FileOffset>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return 0;
}

DWORD access_for(int flags) {
  if ((flags & (O_PATH | O_DIRECTORY)) != 0) return FILE_READ_ATTRIBUTES;
  switch (flags & O_ACCMODE) {
    case O_WRONLY:
      return GENERIC_WRITE;
    case O_RDWR:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

DWORD disposition_for(int flags) {
  if ((flags & O_CREAT) != 0) {
    if ((flags & O_EXCL) != 0) return CREATE_NEW;
    return (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  return (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

int open_at(int dir, const char* path, int flags, mode_t) {
  std::wstring name;
  if (!name_at(dir, path, name)) return -1;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  // Folders open only with backup semantics; so does an open only to find
  // a file, which may be one.
  if ((flags & (O_DIRECTORY | O_PATH)) != 0) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  if ((flags & O_NOFOLLOW) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle =
      ::CreateFileW(name.c_str(), access_for(flags), kShareAll, nullptr, disposition_for(flags), attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Windows refuses a folder's open as it refuses a file it guards; POSIX
    // names the cause.
    const DWORD error = ::GetLastError();
    const DWORD found = ::GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return failed_with(EISDIR);
    ::SetLastError(error);
    return failed();
  }
  FileStatus st;
  int errnum = status_of(handle, &st) == 0 ? 0 : errno;
  if (errnum == 0 && (flags & O_NOFOLLOW) != 0 && S_ISLNK(st.st_mode)) errnum = ELOOP;
  if (errnum == 0 && (flags & O_DIRECTORY) != 0 && !S_ISDIR(st.st_mode)) errnum = ENOTDIR;
  if (errnum != 0) {
    ::CloseHandle(handle);
    return failed_with(errnum);
  }
  return take_slot(handle, (flags & O_APPEND) != 0, S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? name : L"");
}

int open_file(const char* path, int flags, mode_t mode) { return open_at(AT_FDCWD, path, flags, mode); }

ssize_t read_file(int fd, void* buf, size_t count) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  DWORD got = 0;
  const DWORD ask = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  if (!::ReadFile(slot->handle, buf, ask, &got, nullptr)) {
    if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) return 0;  // the end
    return failed();
  }
  return static_cast<ssize_t>(got);
}

ssize_t write_file(int fd, const void* buf, size_t count) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  DWORD sent = 0;
  const DWORD give = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  // Both halves of the offset all ones: at the end of the file as it is
  // at this write, whoever else writes to it, as O_APPEND has it.
  OVERLAPPED at_end{};
  at_end.Offset = MAXDWORD;
  at_end.OffsetHigh = MAXDWORD;
  if (!::WriteFile(slot->handle, buf, give, &sent, slot->appends ? &at_end : nullptr)) return failed();
  return static_cast<ssize_t>(sent);
}

FileOffset seek(int fd, FileOffset offset, int whence) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER move{};
  move.QuadPart = offset;
  LARGE_INTEGER now{};
  if (!::SetFilePointerEx(slot->handle, move, &now, method)) return failed();
  return now.QuadPart;
}

// The end moved, the offset left where it was.
int truncate_file(int fd, FileOffset length) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  if (length < 0) return failed_with(EINVAL);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!::SetFileInformationByHandle(slot->handle, FileEndOfFileInfo, &end, sizeof end)) return failed();
  return 0;
}

int status_of_descriptor(int fd, FileStatus* st) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  return status_of(slot->handle, st);
}

int close_file(int fd) {
  Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  const HANDLE handle = slot->handle;
  *slot = Slot{};
  return ::CloseHandle(handle) ? 0 : failed();
}

// A folder's names are made durable by the calls that make them: a rename
// is made with MOVEFILE_WRITE_THROUGH, and a new file's name goes with its
// flush. A folder has no flush of its own to give.
int flush_file(int fd) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  if (slot->folder) return 0;
  return ::FlushFileBuffers(slot->handle) ? 0 : failed();
}

// Follows reparse points unless asked not to, as Windows does.
int status_at(int dir, const char* path, FileStatus* st, int flags) {
  const int fd = open_at(dir, path, O_PATH | ((flags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0), 0);
  if (fd < 0) {
    // Opened as itself, a link is refused: looked at as itself instead.
    if (errno != ELOOP) return -1;
    std::wstring name;
    if (!name_at(dir, path, name)) return -1;
    *st = FileStatus{};
    st->st_mode = S_IFLNK | 0666;
    return 0;
  }
  const int result = status_of_descriptor(fd, st);
  const int errnum = errno;
  close_file(fd);
  errno = errnum;
  return result;
}

int status_by_name(const char* path, FileStatus* st) { return status_at(AT_FDCWD, path, st, 0); }

ssize_t final_path(int fd, char* buf, size_t size) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(slot->handle, name.data(), static_cast<DWORD>(name.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return failed();
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);
  }
  // Without the prefix that lets the name be long: as a user writes it.
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (name.starts_with(kUnc))
    name = L"\\\\" + name.substr(kUnc.size());
  else if (name.starts_with(kLong))
    name.erase(0, kLong.size());
  for (wchar_t& c : name)
    if (c == L'\\') c = L'/';
  const int made = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), buf,
                                         static_cast<int>(size), nullptr, nullptr);
  if (made == 0 || static_cast<size_t>(made) >= size) return failed_with(ENAMETOOLONG);
  buf[made] = '\0';
  return made;
}

UserId no_owner() { return 0; }

int rename_at(int from_dir, const char* from, int to_dir, const char* to) {
  std::wstring old_name;
  std::wstring new_name;
  if (!name_at(from_dir, from, old_name) || !name_at(to_dir, to, new_name)) return -1;
  if (!::MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return failed();
  return 0;
}

int unlink_at(int dir, const char* path, int) {
  std::wstring name;
  if (!name_at(dir, path, name)) return -1;
  return ::DeleteFileW(name.c_str()) ? 0 : failed();
}

// A copy takes the permissions its folder passes on; Windows has no owner
// numbers to give it.
int give_owner(int fd, UserId, GroupId) { return slot_of(fd) == nullptr ? failed_with(EBADF) : 0; }

// Windows locks ranges, and a locked range refuses another's reads there:
// the lock is on one byte far past the end of any word file, so that it
// keeps out only another lock, as flock does.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // 2^62
int lock_file(int fd, int operation) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr) return failed_with(EBADF);
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if ((operation & LOCK_UN) != 0) return ::UnlockFileEx(slot->handle, 0, 1, 0, &at) ? 0 : failed();
  const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | ((operation & LOCK_NB) != 0 ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (::LockFileEx(slot->handle, how, 0, 1, 0, &at)) return 0;
  return ::GetLastError() == ERROR_LOCK_VIOLATION ? failed_with(EWOULDBLOCK) : failed();
}

}  // namespace

struct FolderStream {
  int fd;
  HANDLE find;
  WIN32_FIND_DATAW found;
  bool pending;  // `found` holds a name not yet given
  FolderEntry entry;
};

namespace {

FolderStream* open_folder_stream(int fd) {
  const Slot* slot = slot_of(fd);
  if (slot == nullptr || !slot->folder) {
    errno = slot == nullptr ? EBADF : ENOTDIR;
    return nullptr;
  }
  auto* stream = new FolderStream{fd, INVALID_HANDLE_VALUE, {}, false, {}};
  stream->find = ::FindFirstFileW((slot->name + L"\\*").c_str(), &stream->found);
  stream->pending = stream->find != INVALID_HANDLE_VALUE;
  return stream;
}

FolderEntry* read_folder_stream(FolderStream* stream) {
  if (!stream->pending) {
    if (stream->find == INVALID_HANDLE_VALUE || !::FindNextFileW(stream->find, &stream->found)) return nullptr;
  }
  stream->pending = false;
  const int made = ::WideCharToMultiByte(CP_UTF8, 0, stream->found.cFileName, -1, stream->entry.d_name,
                                         sizeof stream->entry.d_name, nullptr, nullptr);
  if (made == 0) stream->entry.d_name[0] = '\0';
  return &stream->entry;
}

int close_folder_stream(FolderStream* stream) {
  if (stream->find != INVALID_HANDLE_VALUE) ::FindClose(stream->find);
  const int result = close_file(stream->fd);
  delete stream;
  return result;
}

// Constant-initialised, so the global word file can take it during static
// initialisation in any order.
constinit const FileCalls kWin32Calls{
    .open = open_file,
    .read = read_file,
    .write = write_file,
    .lseek = seek,
    .ftruncate = truncate_file,
    .fstat = status_of_descriptor,
    .close = close_file,
    .fdatasync = flush_file,
    .stat = status_by_name,
    .openat = open_at,
    .fstatat = status_at,
    .final_path = final_path,
    .geteuid = no_owner,
    .renameat = rename_at,
    .unlinkat = unlink_at,
    .fchown = give_owner,
    .fsync = flush_file,
    .flock = lock_file,
    .signals = &kWin32SignalCalls,
    .fdopendir = open_folder_stream,
    .readdir = read_folder_stream,
    .closedir = close_folder_stream,
};

}  // namespace

const FileCalls& posix_file_calls() { return kWin32Calls; }
