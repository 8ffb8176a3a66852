#pragma once
// Words from outside (arguments, lines of standard input) checked as typing
// them would be, and kept as the lines the word file is to get: none longer
// than its form takes (a longer one is refused, never cut), and no more of
// them than the form takes. A word may come in parts, as standard input
// delivers it: every part is checked as it comes, so a word too long is
// refused at its first character too many.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "line_spool.h"

// What a form keeps of the words it is given.
struct WordRules {
  std::size_t longest;     // characters a word may have
  std::size_t most;        // words the form takes; 0: no limit
  const char* which_word;  // the words the longest is for, in the refusal: "a word of a new file"
};

class WordChecks {
 public:
  WordChecks(bool utf8, const WordRules& rules, LineSpool& lines) : utf8_(utf8), rules_(rules), lines_(lines) {}

  // The next part of the word being given. Why it cannot be typed or kept,
  // as the line that refuses the call says it ("word 3 is not UTF-8 at
  // byte 3 (\xC3)"), or nothing: of two faults, the one further on in the
  // word is never named.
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
  // The line that refuses the call for the word being given.
  std::string refusal(const std::string& why) const;

  bool utf8_;
  WordRules rules_;
  LineSpool& lines_;
  std::string pc_;         // the last part in PC characters
  std::size_t taken_ = 0;  // bytes of the word checked so far
  std::size_t kept_ = 0;   // characters of it kept
  std::size_t count_ = 0;  // whole words
};
