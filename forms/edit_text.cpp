/*
 * Takes a word file's bytes to editor text and edited text back to words. round_trip_fault has to
 * pass the bytes first, because text_of_words splits at CR LF alone and drops just one closing
 * Ctrl-Z. word_faults handles the way back and gathers faults instead of stopping at the first.
 */
#include "edit_text.h"

#include <cstdint>

#include "given_words.h"
#include "pc_text.h"
#include "short_string.h"
#include "text_file.h"

namespace {

// CR and LF are below 32 too, so the caller must test for line ends first. Bytes from 128 up count
// as characters.
bool is_control(std::uint8_t byte) { return byte < 32 || byte == 127; }

}  // namespace

std::optional<LineFault> round_trip_fault(std::string_view bytes) {
  std::size_t line = 1;
  std::size_t length = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte == TextFile::kCR) {
      // The end test comes first, so a CR as the last byte is not read past.
      if (at + 1 == bytes.size() || static_cast<std::uint8_t>(bytes[at + 1]) != TextFile::kLF)
        return LineFault{line, "ends in CR alone, not CR LF"};
      ++at;
      ++line;
      length = 0;
    } else if (byte == TextFile::kLF) {
      return LineFault{line, "ends in LF alone, not CR LF"};
    } else if (byte == TextFile::kCtrlZ) {
      if (at + 1 != bytes.size()) return LineFault{line, "has bytes behind a Ctrl-Z end mark"};
    } else if (is_control(byte)) {
      return LineFault{line, std::string("holds the control byte ") + character_name(byte)};
    } else if (++length > kStringLength) {
      return LineFault{line, "is longer than " + std::to_string(kStringLength) + " characters"};
    }
  }
  return std::nullopt;
}

// For example, "ab\r\ncd" becomes "ab\ncd\n", and an empty file gives empty text.
std::string text_of_words(std::string_view bytes, bool utf8) {
  if (bytes.ends_with(static_cast<char>(TextFile::kCtrlZ))) bytes.remove_suffix(1);
  std::string text;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    const std::string_view word = bytes.substr(0, end);
    const std::size_t at = text.size();
    // Room for the longest possible form plus the LF; the resize below trims what went unused.
    text.resize(at + longest_shown(word.size()) + 1);
    char* to = put_as_shown(word, utf8, text.data() + at);
    *to++ = '\n';
    text.resize(static_cast<std::size_t>(to - text.data()));
    // Without a CR LF the rest was the last word; npos + 2 would wrap round to 1.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 2);
  }
  return text;
}

std::vector<LineFault> word_faults(std::string_view text, bool utf8, std::vector<std::string>& words) {
  const std::vector<std::string_view> lines = lines_of(text, utf8);
  std::vector<LineFault> faults;
  // One slot a line keeps words[i] matched to lines[i] and clears an earlier attempt's words. They
  // are complete only when no fault is returned.
  words.assign(lines.size(), std::string());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto why = to_pc_text(lines[i], utf8, words[i]))
      faults.push_back({i + 1, "the word " + *why});
    else if (words[i].size() > kLongestInputLine)
      faults.push_back({i + 1, "the word is " + std::to_string(words[i].size()) +
                                   " characters long; a word holds at most " + std::to_string(kLongestInputLine)});
  }
  return faults;
}
