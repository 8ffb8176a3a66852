#include "line_spool.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "interrupted_calls.h"
#include "locale_charset.h"
#include "pc_text.h"
#include "platform.h"
#include "private_text.h"
#include "runtime.h"

namespace {

// The forms run with no screen and no handlers: a call a signal cuts into
// has nothing to attend to.
constexpr FileStepHooks kNoScreen{};

// The folder as the line that names it shows it: the user's text.
std::string shown(const std::string& folder) { return shown_as_text(folder, locale_is_utf8()); }

}  // namespace

LineSpool::LineSpool(const FormCalls& calls)
    // Not zeroed: a page the lines never reach is never touched.
    : calls_(calls), bytes_(new char[kHeld + kLongestLine]) {}

LineSpool::~LineSpool() {
  if (fd_ >= 0) calls_.close(fd_);
}

int LineSpool::end_line() {
  add("\r\n");
  return held_ >= kHeld ? spill() : 0;
}

int LineSpool::finish() {
  if (fd_ < 0) return 0;  // all of them in memory
  if (const int errnum = spill(); errnum != 0) return errnum;
  return calls_.lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno;
}

std::string LineSpool::refusal(int errnum) const {
  return "cannot keep the words in a temporary file in '" + shown(folder_) + "': " + std::strerror(errnum);
}

int LineSpool::make_file() {
  folder_ = temporary_directory(std::getenv("TMPDIR"));
#ifndef _WIN32
  no_file_size_.emplace(SIGXFSZ);
#endif
#if LEXVOCAB_LINUX
  fd_ = until_not_interrupted(kNoScreen,
                              [&] { return calls_.open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd_ >= 0) return 0;
  // A file system without unnamed files says so in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  // Elsewhere the file is made under a name of its own and loses it at
  // once; on Windows, where an open file keeps its name, it is made to go
  // at its close (the forms' mkstemp there), however the program ends.
  std::string name = folder_ + "/lexvocab-XXXXXX";
  fd_ = calls_.mkstemp(name.data());
  if (fd_ < 0) return errno;
#ifndef _WIN32
  if (calls_.unlink(name.c_str()) != 0) return errno;
#endif
  return 0;
}

int LineSpool::spill() {
  if (fd_ < 0) {
    if (const int errnum = make_file(); errnum != 0) return errnum;
  }
  // The buffer holds whole lines: add() puts a line only after the last
  // line end has gone out.
  for (const char* from = bytes_.get(); held_ > 0;) {
    const ssize_t sent = until_not_interrupted(kNoScreen, [&] { return calls_.write(fd_, from, held_); });
    if (sent < 0) return errno;
    if (sent == 0) return ENOSPC;
    from += sent;
    held_ -= static_cast<std::size_t>(sent);
  }
  return 0;
}

void LineSpool::fill() {
  std::memmove(bytes_.get(), bytes_.get() + held_ - carried_, carried_);
  held_ = carried_;
  while (held_ < kHeld) {
    const ssize_t got =
        until_not_interrupted(kNoScreen, [&] { return calls_.read(fd_, bytes_.get() + held_, kHeld - held_); });
    if (got == 0) break;
    if (got < 0) {
      std::fprintf(stderr, "lexvocab: cannot read the words back from a temporary file in '%s': %s\n",
                   shown(folder_).c_str(), std::strerror(errno));
      program_end(1);
    }
    held_ += static_cast<std::size_t>(got);
  }
}

std::string_view LineSpool::next() {
  if (fd_ < 0) {
    const std::string_view all(bytes_.get(), held_);
    held_ = 0;
    return all;
  }
  fill();
  // Only whole lines went into the file, so a part line at the end of the
  // buffer is the head of one that the next read brings whole.
  const std::string_view read(bytes_.get(), held_);
  const std::size_t end = read.rfind('\n') + 1;  // 0 when none is there
  carried_ = held_ - end;
  return read.substr(0, end);
}

void LineSpool::write_to(TextFile& file) {
  for (std::string_view block = next(); !block.empty(); block = next()) {
    file.write_lines(block);
    IOCHECK();
  }
}
