#pragma once
// Helpers for the tests that make word files: a private temporary directory
// (temp_dir.h), whole-file reads and writes (whole_files.h), reading a file
// as the workflows do, and running a piece of a test in a forked child.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime.h"
#include "short_string.h"
#include "temp_dir.h"
#include "text_file.h"
#include "whole_files.h"

// -1 when there is no such file.
inline long long size_of(const std::string& path) {
  std::error_code failed;
  const auto size = std::filesystem::file_size(path, failed);
  return failed ? -1 : static_cast<long long>(size);
}

// The device that reads as empty and takes every write.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// An open through the word file's calls takes the lowest free descriptor
// (open(2)'s own, or the Windows table's), so if an operation leaks one,
// this number changes.
inline int lowest_free_fd() {
  const FileCalls& calls = posix_file_calls();
  const int fd = calls.open(kNullDevice, O_RDONLY | O_CLOEXEC, 0);
  calls.close(fd);
  return fd;
}

// The descriptors open now through the word file's calls, in order, among
// the first 256.
inline std::vector<int> open_descriptors() {
  std::vector<int> open;
  FileStatus st{};
  for (int fd = 0; fd < 256; ++fd)
    if (posix_file_calls().fstat(fd, &st) == 0) open.push_back(fd);
  return open;
}

// Reads every line as the workflows do: ask at end of file, then read into
// a 255-character string.
inline std::vector<std::string> lines_of(TextFile& file) {
  std::vector<std::string> lines;
  ShortString<255> line;
  while (!file.at_eof()) {
    file.read_line(line);
    lines.emplace_back(line.view());
  }
  return lines;
}

// Writes a word to `name`, first appended to and then made anew, and
// expects each to end without a failure.
inline void write_a_word_appended_then_made(TextFile& file, const std::string& name) {
  for (const bool make : {false, true}) {
    file.bind(name);
    if (make) {
      file.create();
    } else {
      file.open_append();
    }
    file.write_line("emu");
    file.close();
    EXPECT_EQ(INOUTRES, 0) << name << (make ? " made" : " appended to");
  }
}

#ifndef _WIN32
#include <sys/wait.h>

// Windows has no fork: the tests that need a child of their own are
// POSIX's.

// A FIFO at `path` with a reader holding its other end, so that an open of
// it for writing does not wait; what is written stays for the reader.
class FifoWithReader {
 public:
  explicit FifoWithReader(const std::string& path)
      : fd_(::mkfifo(path.c_str(), 0644) == 0 ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1) {}
  ~FifoWithReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FifoWithReader(const FifoWithReader&) = delete;
  FifoWithReader& operator=(const FifoWithReader&) = delete;
  bool ready() const { return fd_ >= 0; }
  int reader() const { return fd_; }

 private:
  int fd_;
};

// A process number that no process has now: a child's that has ended.
inline pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Runs `body` in a forked child and hands back what it returned; for what
// must not touch the test process (a lowered limit, a dropped user). Fails
// the test if the child does not come back cleanly.
template <class Result, class Body>
bool in_child(Body body, Result& result) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const Result r = body();
    const bool sent = ::write(pipe_fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::size_t got = 0;
  auto* out = reinterpret_cast<char*>(&result);
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], out + got, sizeof result - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got == sizeof result && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a create of `path` left in a forked child, once `prepare` had done
// what must not touch the test process (returning false when it could
// not): INOUTRES and the reason line. `word`, when given, is written and
// the file closed, as Make does after a create that worked. Nothing when
// the child did not come back cleanly.
struct ChildCreate {
  int inoutres = -1;
  char reason[512] = {};
};
template <class Prepare>
std::optional<ChildCreate> create_in_child(const std::string& path, const char* word, Prepare prepare) {
  ChildCreate outcome{};
  const bool came_back = in_child(
      [&] {
        ChildCreate o;
        if (!prepare()) return o;
        INOUTRES = 0;
        TextFile file;
        file.bind(path);
        file.create();
        if (INOUTRES == 0 && word != nullptr) {
          file.write_line(word);
          file.close();
        }
        o.inoutres = INOUTRES;
        failure_reason_line().copy(o.reason, sizeof o.reason - 1);
        return o;
      },
      outcome);
  if (!came_back) return std::nullopt;
  return outcome;
}
#endif
