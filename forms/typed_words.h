#pragma once
// Words from outside (arguments, lines of standard input) checked as typing
// them would be, and kept as the lines the word file is to get: each cut to
// its form's length, and no more of them than the form takes. A word may
// come in parts, as standard input delivers it: every part is checked, but
// only what the cut keeps is held, so a word of any length costs no more
// memory than a short one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "waiting_lines.h"

// What a form keeps of the words it is given.
struct WordRules {
  std::size_t cut;   // characters a word keeps
  std::size_t most;  // words the form takes; 0: no limit
};

class TypedWords {
 public:
  TypedWords(bool utf8, WordRules rules, WaitingLines& lines) : utf8_(utf8), rules_(rules), lines_(lines) {}

  // The next part of the word being given. Why it cannot be typed, as the
  // line that refuses the call says it ("word 3 is not UTF-8 at byte 3
  // (\xC3)"), or nothing.
  std::optional<std::string> take(std::string_view part);
  // The word is whole: nothing, or why its line could not be kept.
  std::optional<std::string> end_word();
  // Every line in its place, once the last word is whole and before the
  // word file is touched: nothing, or why they could not be kept.
  std::optional<std::string> finish();

  bool utf8() const { return utf8_; }
  bool word_begun() const { return taken_ != 0; }
  // Whether more words were given than the form takes, and the line that
  // then refuses the call: `more_follow` when words were given beyond those
  // counted, which were not read.
  bool too_many() const { return rules_.most != 0 && count_ > rules_.most; }
  std::string too_many_refusal(bool more_follow) const;

 private:
  bool keeps_this_word() const { return rules_.most == 0 || count_ < rules_.most; }

  bool utf8_;
  WordRules rules_;
  WaitingLines& lines_;
  std::string pc_;         // the last part in PC characters, of which the cut keeps the head
  std::size_t taken_ = 0;  // bytes of the word checked so far
  std::size_t kept_ = 0;   // characters of it kept
  std::size_t count_ = 0;  // whole words
};
