#include "private_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr mode_t kUserOnly = 0600;
// As mkstemp(3): enough tries that only a directory full of such names fails.
constexpr int kTries = 100;
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string_view last_part(std::string_view path) {
  const std::size_t slash = path.find_last_of(kFolderSeparators);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, std::string_view text, const FileCalls& calls) {
  while (!text.empty()) {
    const ssize_t sent = calls.write(fd, text.data(), text.size());
    if (sent < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so one is supplied; a leftover 0 would look like
    // success to the caller.
    if (sent <= 0) {
      if (sent == 0) errno = ENOSPC;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

#ifdef _WIN32
// TMPDIR is POSIX's (a POSIX shell on Windows may set it to a path only
// it understands): Windows' own is TMP, then TEMP, as GetTempPathW reads.
std::string temporary_directory(const char*) {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return ".";
  if (folder[length - 1] == L'\\') --length;  // its name is joined with a slash
  const int size = WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}
#else
std::string temporary_directory(const char* tmpdir) {
  return tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp");
}
#endif

int make_private_text(std::string_view directory, std::string_view word_file, std::string_view text, std::string& path,
                      MadeText& made, const FileCalls& calls) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  int fd = -1;
  for (int i = 0; i < kTries && fd < 0; ++i) {
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kNameCharacters[pick(random)];
    path = std::string(directory) + "/" + std::string(last_part(word_file)) + "-" + suffix + ".txt";
    fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kUserOnly);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  FileStatus st{};
  if (calls.fstat(fd, &st) != 0 || !write_all(fd, text, calls)) {
    const int errnum = errno;
    calls.close(fd);
    calls.unlinkat(AT_FDCWD, path.c_str(), 0);
    return errnum;
  }
  if (calls.close(fd) != 0) {
    const int errnum = errno;
    calls.unlinkat(AT_FDCWD, path.c_str(), 0);
    return errnum;
  }
  made = {st.st_dev, st.st_ino, st.st_uid};
  return 0;
}

TextBack read_private_text(const std::string& path, const MadeText& made, std::size_t most, std::string& text,
                           int& errnum, const FileCalls& calls) {
  text.clear();
  const int fd = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    errnum = errno;
    return errnum == ELOOP ? TextBack::Replaced : TextBack::Failed;
  }
  FileStatus st{};
  TextBack back = TextBack::Read;
  if (calls.fstat(fd, &st) != 0) {
    errnum = errno;
    back = TextBack::Failed;
  } else if (!S_ISREG(st.st_mode) || st.st_dev != made.device || st.st_ino != made.inode || st.st_uid != made.owner) {
    back = TextBack::Replaced;
  } else if (static_cast<unsigned long long>(st.st_size) > most) {
    back = TextBack::TooLarge;
  }
  char chunk[65536];
  while (back == TextBack::Read) {
    const ssize_t got = calls.read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      errnum = errno;
      back = TextBack::Failed;
    } else if (got == 0) {
      break;
    } else if (static_cast<std::size_t>(got) > most - text.size()) {
      back = TextBack::TooLarge;  // grown since the look at its size
    } else {
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  calls.close(fd);
  if (back != TextBack::Read) text.clear();
  return back;
}
