// Arbitrary bytes on standard input, read in pieces of a size the input
// chooses, must give what a plain model of the whole input gives: the same
// refusal, or the same lines for the word file, whatever the pieces.
//
// Input layout: byte 0: every read delivers at most byte % 64 + 1 bytes
// (255: all it asks for); byte 1: bit 0 a UTF-8 locale, bit 1 --make's
// rules (else --add's); the rest is standard input. Everything is served
// from memory: the lines are few, so no temporary file is made.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "form_calls.h"
#include "form_steps.h"
#include "fuzz_check.h"
#include "given_words.h"
#include "line_spool.h"
#include "pc_text.h"
#include "runtime.h"
#include "text_file.h"
#include "word_checks.h"

namespace {

constexpr int kFd = 1000;

struct Served {
  std::string_view input;
  std::size_t chunk = 0;  // 0: as much as is asked for
  std::string written;    // what reached the word file
} served;

ssize_t input_read(int fd, void* buf, size_t count) {
  check(fd == STDIN_FILENO);
  const std::size_t n = std::min({count, served.chunk == 0 ? count : served.chunk, served.input.size()});
  std::memcpy(buf, served.input.data(), n);
  served.input.remove_prefix(n);
  return static_cast<ssize_t>(n);
}
// A few lines never need a temporary file: such a call would crash on its
// null entry, and the fuzzer say so.
const FormCalls kInputCalls{.read = input_read};

// Opened by its name in its folder, the current one here.
int file_openat(int dir, const char*, int, mode_t) {
  check(dir == AT_FDCWD);
  return kFd;
}
ssize_t file_write(int fd, const void* buf, size_t count) {
  check(fd == kFd);
  served.written.append(static_cast<const char*>(buf), count);
  return static_cast<ssize_t>(count);
}
int file_fstat(int fd, struct stat* st) {
  check(fd == kFd);
  *st = {};
  st->st_mode = S_IFIFO | 0644;
  return 0;
}
int file_done(int fd) {
  check(fd == kFd);
  return 0;
}

// The word file is a FIFO, which the writer takes as it is: opened in
// its folder, written and closed; any other call would crash on its null entry.
const FileCalls kFileCalls{.write = file_write, .fstat = file_fstat, .close = file_done, .openat = file_openat};

// The rules, straight, on the whole input: on UTF-8 without a byte-order
// mark at its start; one word a line (LF or CR LF,
// the last line end may be missing), each checked in turn; none longer
// than the form takes, the first character too many refusing before any
// fault behind it; and for a new file no more than fifty, the fifty-first
// refusing once checked.
std::string model(std::string_view input, bool utf8, const WordRules& rules) {
  std::string lines;
  std::string pc;
  std::size_t count = 0;
  if (utf8 && input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const auto why = to_pc_text(line, utf8, pc);
    const std::string word = "word " + std::to_string(count + 1) + " ";
    const bool counted = rules.most == 0 || count < rules.most;
    if (counted && pc.size() > rules.longest)
      return word + "is longer than " + std::to_string(rules.longest) + " characters, the most " + rules.which_word +
             " holds";
    if (why) return word + *why;
    if (!counted)
      return "a new file takes at most " + std::to_string(rules.most) + " words; " +
             (input.empty() ? "" : "more than ") + std::to_string(count + 1) + " were given";
    lines += pc + "\r\n";
    ++count;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (data[1] & 1u) != 0;
  const WordRules rules = (data[1] & 2u) != 0 ? kNewFileWords : kAddedWords;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  served = Served{};
  served.input = input;
  served.chunk = data[0] == 255 ? 0 : data[0] % 64 + 1;

  LineSpool lines(kInputCalls);
  WordChecks words(utf8, rules, lines);
  std::string got;
  if (const auto why = take_words({}, words, kInputCalls)) {
    got = *why;
  } else {
    INOUTRES = 0;
    TextFile file(kFileCalls);
    file.bind("w.dat");
    try {
      make_file(file, lines);
    } catch (const ProgramEnd&) {
      check(false);
    }
    got = served.written;
  }
  check(got == model(input, utf8, rules));
  return 0;
}
