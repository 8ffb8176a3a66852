#pragma once
// Whole-file reads and writes for the tests, with plain system calls, so
// they never go through the word file they check.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fstream>
#include <iterator>

// Windows' C library would read and write text (CR LF for LF), and takes
// a UTF-16 name: the streams of the C++ library, in binary, take both.
inline std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A new file is writable by everybody; `mode` without the owner's write
// makes it read-only.
inline void put_bytes(const std::filesystem::path& path, std::string_view bytes, int mode = 0644) {
  const bool is_new = !std::filesystem::exists(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) std::abort();
  }
  if (is_new && (mode & 0200) == 0)
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}
#else
// The bytes of the file at `path`, or "<missing>" when it cannot be opened.
inline std::string bytes_of(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Makes the file at `path` hold exactly `bytes` (a new one gets `mode`);
// a test that cannot even set up its file stops here.
inline void put_bytes(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}
#endif

// The whole lines among the first `limit` bytes of `bytes`: up to and with
// the last CR LF that ends within them. What a failed write may leave of
// the lines it was writing.
inline std::string whole_lines_within(std::string_view bytes, std::size_t limit) {
  const std::string_view head = bytes.substr(0, limit);
  const std::size_t end = head.rfind("\r\n");
  return std::string(end == std::string_view::npos ? std::string_view{} : head.substr(0, end + 2));
}

// Every name under `dir` with what it holds: a file's bytes, a link's text.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).generic_string();
    if (entry.is_symlink())
      tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).generic_string();
    else if (entry.is_regular_file())
      tree[name] = bytes_of(entry.path());
    else
      tree[name] = "<folder>";
  }
  return tree;
}
