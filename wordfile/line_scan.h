#pragma once
// The searches through a word file's bytes for where its lines end: eight
// bytes a step rather than a test and a branch a byte, so a line costs a
// step or two, and a stretch of plain lines a few operations a byte.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace line_scan {

inline constexpr std::uint8_t kCR = 13;
inline constexpr std::uint8_t kLF = 10;
inline constexpr std::uint8_t kEndMark = 26;  // Ctrl-Z

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kTops = 0x8080808080808080;

// The bytes of `word` that are `byte`, as their top bits: one test for
// eight bytes. Only bytes above a match can be flagged wrongly, so the
// lowest flag is always right, and there is a flag only where there is a
// match.
constexpr std::uint64_t bytes_near(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kTops;
}

// The bytes of `word` that are a CR or an end mark, so flagged.
constexpr std::uint64_t line_ends_in(std::uint64_t word) { return bytes_near(word, kCR) | bytes_near(word, kEndMark); }

// The bytes of `word` that are `byte`, each flagged by its top bit, every
// flag right.
constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return ~(((x & ~kTops) + ~kTops) | x) & kTops;
}

// Which of a word's bytes, in memory order, the lowest flag is on.
constexpr std::size_t first_flagged(std::uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
}

inline std::uint64_t word_at(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The ordinary characters from `from` on, up to the first CR or end mark
// or `limit`: copies them to `to` and gives where they stop. A step that
// finds the end has copied its bytes after it too, into the room `to` has
// for the run anyway. Plain pointers, so the compiler need not fear the
// copy overwriting the caller's own fields.
inline const std::uint8_t* copy_run(const std::uint8_t* from, const std::uint8_t* limit, char* to) {
  while (limit - from >= 8) {
    const std::uint64_t word = word_at(from);
    std::memcpy(to, &word, sizeof word);
    if (const std::uint64_t flags = line_ends_in(word)) return from + first_flagged(flags);
    from += 8;
    to += 8;
  }
  while (from != limit && *from != kCR && *from != kEndMark) *to++ = static_cast<char>(*from++);
  return from;
}

// The same search, copying nothing.
inline const std::uint8_t* skip_run(const std::uint8_t* from, const std::uint8_t* limit) {
  while (limit - from >= 8) {
    if (const std::uint64_t flags = line_ends_in(word_at(from))) return from + first_flagged(flags);
    from += 8;
  }
  while (from != limit && *from != kCR && *from != kEndMark) ++from;
  return from;
}

// Sixteen bytes to compare at once: the compiler's vectors, which become
// one instruction a comparison where the machine has them.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

inline Bytes16 bytes16_at(const std::uint8_t* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// Whether any of `flags`, the outcome of comparisons, is set.
inline bool any_of(Bytes16 flags) {
  std::uint64_t halves[2];
  std::memcpy(halves, &flags, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether `bytes`, each with the byte `before` it, are certainly plain
// lines' bytes: no end mark, no CR or LF but in a CR LF, and a line that
// has not grown past `longest` characters, counting `since_lf`, the bytes
// in steps since one with an LF (so a line a few bytes short of that
// stops too).
inline bool plain_step(Bytes16 bytes, Bytes16 before, std::size_t& since_lf, std::size_t longest) {
  const Bytes16 lfs = bytes == kLF;
  since_lf = any_of(lfs) ? 0 : since_lf + 16;
  return !any_of((lfs ^ (before == kCR)) | (bytes == kEndMark)) && since_lf + 32 <= longest;
}

// How far from `from`, where a line starts, the bytes are certainly plain
// lines' bytes, looking no further than `limit`: to the end of the last
// sixteen that are (plain_step). Every CR LF in them ends a line, and
// nothing else does.
inline const std::uint8_t* plain_bytes_end(const std::uint8_t* from, const std::uint8_t* limit, std::size_t longest) {
  std::size_t since_lf = 0;
  for (const std::uint8_t* at = from; at != limit;) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(limit - at), 16);
    bool plain = false;
    if (at != from && count == 16) {
      plain = plain_step(bytes16_at(at), bytes16_at(at - 1), since_lf, longest);
    } else {
      // The first step has no byte before it (an LF that starts a line
      // has no CR before it), the last may be short: copied out, with
      // nothing around them.
      std::uint8_t copy[17] = {};
      if (at != from) copy[0] = at[-1];
      std::memcpy(copy + 1, at, count);
      plain = plain_step(bytes16_at(copy + 1), bytes16_at(copy), since_lf, longest);
    }
    if (!plain) return at;
    at += count;
  }
  return limit;
}

// The end of the last CR LF before `stop`, in plain lines' bytes from
// `from` on; `from` when there is none.
inline const std::uint8_t* last_line_end(const std::uint8_t* from, const std::uint8_t* stop) {
  for (const std::uint8_t* after = stop; after != from; --after)
    if (after[-1] == kLF) return after;
  return from;
}

}  // namespace line_scan
