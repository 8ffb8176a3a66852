#include "word_checks.h"

#include <algorithm>

#include "pc_text.h"

namespace {

// Printable ASCII, most words' every byte, is typed as it is on any
// locale: such a part needs no conversion, only a copy of what is kept.
bool is_printable_ascii(std::string_view part) {
  return std::all_of(part.begin(), part.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

std::optional<std::string> WordChecks::take(std::string_view part) {
  std::string_view pc = part;
  std::optional<std::string> fault;
  if (!is_printable_ascii(part)) {
    // On a fault, pc_ holds the characters before it.
    fault = to_pc_text(part, utf8_, pc_, taken_);
    pc = pc_;
  }
  if (keeps_this_word() && kept_ + pc.size() > rules_.longest)
    return refusal("is longer than " + std::to_string(rules_.longest) + " characters, the most " + rules_.which_word +
                   " holds");
  if (fault) return refusal(*fault);
  taken_ += part.size();
  if (keeps_this_word()) {
    lines_.add(pc);
    kept_ += pc.size();
  }
  return std::nullopt;
}

std::string WordChecks::refusal(const std::string& why) const {
  return "word " + std::to_string(count_ + 1) + " " + why;
}

std::optional<std::string> WordChecks::end_word() {
  const bool kept = keeps_this_word();
  ++count_;
  taken_ = 0;
  kept_ = 0;
  if (!kept) return std::nullopt;
  if (const int errnum = lines_.end_line(); errnum != 0) return lines_.refusal(errnum);
  return std::nullopt;
}

std::optional<std::string> WordChecks::finish() {
  if (const int errnum = lines_.finish(); errnum != 0) return lines_.refusal(errnum);
  return std::nullopt;
}

std::string WordChecks::too_many_refusal(bool more_follow) const {
  return "a new file takes at most " + std::to_string(rules_.most) + " words; " + (more_follow ? "more than " : "") +
         std::to_string(count_) + " were given";
}
