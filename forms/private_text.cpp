/*
 * Makes the editor's file under a random name and later reads it back by that name. The descriptor
 * is closed before the maker returns, so the reader opens the path afresh and also sees a file
 * that an editor has put in its place. Failures travel as errno values, with 0 for success.
 */
#include "private_text.h"

#include <fcntl.h>

#include <cerrno>
#include <random>

namespace {

constexpr mode_t kUserOnly = 0600;
// As mkstemp(3): enough tries that only a directory full of such names fails.
constexpr int kTries = 100;
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string_view last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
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

std::string temporary_directory(const char* tmpdir) {
  return tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp");
}

int make_private_text(std::string_view directory, std::string_view word_file, std::string_view text, std::string& path,
                      const FileCalls& calls) {
  std::random_device random;
  // Both bounds are included, hence the size less one: 62 characters give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  int fd = -1;
  for (int i = 0; i < kTries && fd < 0; ++i) {
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kNameCharacters[pick(random)];
    path = std::string(directory) + "/" + std::string(last_part(word_file)) + "-" + suffix + ".txt";
    fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kUserOnly);
    // Only a name already taken earns another try with a new suffix; any other error would meet
    // the next name as well.
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  if (!write_all(fd, text, calls)) {
    // Saved first, since the close and the unlink may overwrite errno.
    const int errnum = errno;
    calls.close(fd);
    calls.unlinkat(AT_FDCWD, path.c_str(), 0);
    return errnum;
  }
  // A close can report a write error that came late, so its failure also removes the file.
  if (calls.close(fd) != 0) {
    const int errnum = errno;
    calls.unlinkat(AT_FDCWD, path.c_str(), 0);
    return errnum;
  }
  return 0;
}

// A failed open leaves `text` as it was; a failed read leaves the part read so far in it.
int read_private_text(const std::string& path, std::string& text, const FileCalls& calls) {
  const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  text.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t got = calls.read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int errnum = errno;
      calls.close(fd);
      return errnum;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  calls.close(fd);
  return 0;
}
