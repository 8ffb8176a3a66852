// Arbitrary file bytes, read line by line through TextFile at capacities the
// input chooses, must give the lines of a plain model of the reading rules,
// with blocks fetched only as characters are needed. Read again as --list
// reads them, in larger blocks with plain stretches taken where they are
// offered, they must give the model's lines of the longest capacity.
//
// Input layout: byte 0: how many capacities follow (low 3 bits, plus 1) and
// the larger block, (byte >> 3) * 16 + 16 bytes; byte 1: bit 0 set makes
// every read deliver at most (byte >> 1) % 128 + 1 bytes, as a pipe might;
// then the capacities (each % 255 + 1), used in turn for the lines; the
// rest is the file. The file is served from memory.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "runtime.h"
#include "text_file.h"

namespace {

constexpr int kFd = 1000;

struct Served {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  std::size_t chunk = TextFile::kBufferSize;
  std::size_t block = TextFile::kBufferSize;  // what each read asks for
  std::size_t reads_with_data = 0;
  bool open = false;
} served;

// The word file is opened by its name in its folder, the current one here.
int mem_openat(int dir, const char*, int flags, mode_t) {
  check(dir == AT_FDCWD);
  check((flags & O_ACCMODE) == O_RDONLY && !served.open);
  served.open = true;
  served.offset = 0;
  return kFd;
}
ssize_t mem_read(int fd, void* buf, size_t count) {
  check(fd == kFd && served.open);
  check(count == served.block);  // always a whole block is asked for
  const std::size_t n = std::min({count, served.chunk, served.size - served.offset});
  std::memcpy(buf, served.data + served.offset, n);
  served.offset += n;
  if (n > 0) ++served.reads_with_data;
  return static_cast<ssize_t>(n);
}
ssize_t mem_write(int, const void*, size_t) {
  check(false);
  return -1;
}
off_t mem_lseek(int, off_t, int) {
  check(false);
  return -1;
}
int mem_ftruncate(int, off_t) {
  check(false);
  return -1;
}
int mem_fstat(int fd, struct stat* st) {
  check(fd == kFd);
  *st = {};
  st->st_mode = S_IFREG | 0644;
  st->st_size = static_cast<off_t>(served.size);
  return 0;
}
// A file opened for reading is never synced, nor its name asked after.
int mem_fdatasync(int) {
  check(false);
  return -1;
}
int mem_stat(const char*, struct stat*) {
  check(false);
  return -1;
}
int mem_close(int fd) {
  check(fd == kFd && served.open);
  served.open = false;
  return 0;
}

// Reading a name without a folder part that is no link never opens by a
// whole name, looks at a name, reads a link, asks who the user is, renames, unlinks, syncs, locks
// or copies: such a call would crash on its null entry, and the fuzzer say
// so.
const FileCalls kMemoryCalls {
  nullptr, mem_read, mem_write, mem_lseek, mem_ftruncate, mem_fstat, mem_close, mem_fdatasync, mem_stat, mem_openat,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
#if LEXVOCAB_LINUX
      nullptr, nullptr, nullptr, nullptr, nullptr,
#else
      nullptr, nullptr, nullptr,
#endif
};

// The reading rules, straight: the data ends at the first Ctrl-Z; a line
// ends at CR, with an LF right behind it; a line keeps at most its capacity.
// `stop` is where reading must come to rest: the Ctrl-Z, or the end. Each
// line is a piece of the file's bytes, so `lines` holds views of them.
void model(const std::uint8_t* b, std::size_t size, std::span<const std::size_t> caps, std::size_t& stop,
           std::vector<std::string_view>& lines) {
  const std::size_t end = std::find(b, b + size, std::uint8_t{26}) - b;
  stop = end;
  lines.clear();
  std::size_t pos = 0;
  while (pos < end) {
    const std::size_t cap = caps[lines.size() % caps.size()];
    const std::size_t start = pos;
    while (pos < end && b[pos] != '\r' && pos - start < cap) ++pos;
    lines.emplace_back(reinterpret_cast<const char*>(b) + start, pos - start);
    while (pos < end && b[pos] != '\r') ++pos;
    if (pos < end) ++pos;
    if (pos < end && b[pos] == '\n') ++pos;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t ncaps = (data[0] & 7u) + 1;
  if (size < 2 + ncaps) return 0;
  const std::size_t chunk = (data[1] & 1u) ? (data[1] >> 1) % 128 + 1 : TextFile::kBufferSize;
  std::array<std::size_t, 8> cap_room{};
  for (std::size_t i = 0; i < ncaps; ++i) cap_room[i] = data[2 + i] % 255 + 1;
  const std::span<const std::size_t> caps(cap_room.data(), ncaps);
  const std::uint8_t* file_bytes = data + 2 + ncaps;
  const std::size_t file_size = size - 2 - ncaps;

  served = Served{};
  served.data = file_bytes;
  served.size = file_size;
  served.chunk = chunk;

  std::size_t stop = 0;
  static std::vector<std::string_view> expected;  // keeps its room from one input to the next
  model(file_bytes, file_size, caps, stop, expected);

  INOUTRES = 0;
  TextFile file(kMemoryCalls);
  file.bind("fuzz.dat");
  file.open_read();
  check(INOUTRES == 0 && served.reads_with_data == 0);
  std::size_t got = 0;  // lines read, each compared with the model's as it comes
  char dest[255];
  for (;;) {
    const bool at_end = file.at_eof();
    check(file.at_eof() == at_end);
    if (at_end) break;
    const std::size_t cap = caps[got % caps.size()];
    const std::size_t n = file.read_line(std::span<char>(dest, cap));
    check(n <= cap);
    check(got < expected.size() && std::string_view(dest, n) == expected[got]);
    ++got;
  }
  check(got == expected.size());
  // Lazy fetching: exactly the blocks up to the one holding the resting
  // place were read; nothing behind a Ctrl-Z.
  const std::size_t needed = stop < file_size ? stop / chunk + 1 : (file_size + chunk - 1) / chunk;
  check(served.reads_with_data == needed);
  check(file.at_eof());
  file.close();
  check(INOUTRES == 0 && !served.open && file.state() == TextFile::State::Closed);

  const std::size_t longest = 255;
  model(file_bytes, file_size, std::span<const std::size_t>(&longest, 1), stop, expected);
  static std::vector<std::uint8_t> blocks;
  blocks.resize((data[0] >> 3) * 16 + 16);
  served.block = blocks.size();
  file.read_in(blocks);
  file.open_read();
  got = 0;
  while (!file.at_eof()) {
    const std::span<const std::uint8_t> plain = file.take_plain_lines(blocks.size() / 2, longest);
    std::string_view rest(reinterpret_cast<const char*>(plain.data()), plain.size());
    check(rest.size() <= blocks.size() / 2 && (rest.empty() || rest.ends_with("\r\n")));
    for (std::size_t end = rest.find("\r\n"); !rest.empty(); end = rest.find("\r\n")) {
      const std::string_view line = rest.substr(0, end);
      check(line.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos);
      check(got < expected.size() && line == expected[got]);
      ++got;
      rest.remove_prefix(end + 2);
    }
    if (plain.empty()) {
      const std::size_t n = file.read_line(std::span<char>(dest, longest));
      check(got < expected.size() && std::string_view(dest, n) == expected[got]);
      ++got;
    }
  }
  check(got == expected.size());
  file.close();
  check(INOUTRES == 0 && !served.open);
  return 0;
}
