#include "given_words.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "interrupted_calls.h"
#include "utf8.h"

namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Standard input is read with no screen and no handlers: a signal is its
// default action's, so a call it cuts into has nothing to attend to.
constexpr FileStepHooks kNoScreen{};

// How many bytes at the end of `part`, a line not yet ended, wait for the
// next read: a CR that may be the first of a CR LF, or (`utf8`) the head
// of a character whose other bytes are still to come. The rest can be
// checked now: no character of the whole line starts inside it and ends
// beyond it.
std::size_t unfinished_tail(std::string_view part, bool utf8) {
  if (part.ends_with('\r')) return 1;
  if (!utf8) return 0;
  for (std::size_t back = 1; back <= part.size() && back < kMaxUtf8Length; ++back) {
    const auto byte = static_cast<std::uint8_t>(part[part.size() - back]);
    if (byte < 0x80) return 0;
    if (const auto lead = utf8_lead(byte)) return lead->continuations >= back ? back : 0;
    if (byte >= 0xC0) return 0;  // starts no character: refused as it stands
  }
  return 0;
}

std::string cannot_read() { return std::string("cannot read standard input: ") + std::strerror(errno); }

// What follows the word past the most, for its refusal: whether any more
// of standard input follows `rest`, the unread part of the last block.
std::optional<std::string> refuse_too_many(std::string_view rest, const WordChecks& words, const FormCalls& calls) {
  if (!rest.empty()) return words.too_many_refusal(true);
  char next = 0;
  const ssize_t got = until_not_interrupted(kNoScreen, [&] { return calls.read(STDIN_FILENO, &next, 1); });
  if (got < 0) return cannot_read();
  return words.too_many_refusal(got > 0);
}

std::optional<std::string> take_standard_input(WordChecks& words, const FormCalls& calls) {
  std::array<char, kBlock> block;
  std::size_t carried = 0;       // the unfinished tail of the last read, at the front
  bool at_start = words.utf8();  // whether a byte-order mark may still be coming
  for (;;) {
    const ssize_t got = until_not_interrupted(
        kNoScreen, [&] { return calls.read(STDIN_FILENO, block.data() + carried, kBlock - carried); });
    if (got < 0) return cannot_read();
    std::string_view rest(block.data(), carried + static_cast<std::size_t>(got));
    if (at_start) {
      // The start of a mark waits for the rest of it.
      if (got != 0 && rest.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(rest)) {
        carried = rest.size();
        continue;
      }
      at_start = false;
      if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
    }
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      std::string_view line = rest.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (auto why = words.take(line)) return why;
      if (auto why = words.end_word()) return why;
      rest.remove_prefix(end + 1);
      if (words.too_many()) return refuse_too_many(rest, words, calls);
    }
    if (got == 0) {
      // The last line, without its line end.
      if (rest.empty() && !words.word_begun()) return std::nullopt;
      if (auto why = words.take(rest)) return why;
      return words.end_word();
    }
    carried = unfinished_tail(rest, words.utf8());
    if (auto why = words.take(rest.substr(0, rest.size() - carried))) return why;
    std::memmove(block.data(), rest.data() + rest.size() - carried, carried);
  }
}

}  // namespace

std::optional<std::string> take_words(std::span<const char* const> args, WordChecks& words, const FormCalls& calls) {
  if (args.empty()) {
    if (auto why = take_standard_input(words, calls)) return why;
  } else {
    for (const char* arg : args) {
      if (auto why = words.take(arg)) return why;
      if (auto why = words.end_word()) return why;
    }
  }
  if (words.too_many()) return words.too_many_refusal(false);
  return words.finish();
}

std::vector<std::string_view> lines_of(std::string_view input, bool utf8) {
  if (utf8 && input.starts_with(kByteOrderMark)) input.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return lines;
}
