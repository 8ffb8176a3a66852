#pragma once
// The editing of one typed line: what each key does to the text, and what
// must be echoed for it. Pure: the console writes the echo to the screen.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console.h"
#include "key.h"
#include "pc_text.h"

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = kLongestInputLine;

  // `previous` is the line read before this one, for Ctrl-D and Ctrl-F.
  explicit LineEditor(std::string_view previous);

  // Takes one key and appends its echo (codes for the screen) to `echo`.
  // Returns true once Enter has ended the line; its line end is echoed too.
  bool take(Key key, std::string& echo);

  std::string_view text() const { return {chars_.data(), length_}; }

 private:
  void erase_last(std::string& echo);
  void recall_next(std::string& echo);

  std::array<char, kMaxLength> chars_{};
  std::size_t length_ = 0;
  std::array<char, kMaxLength> previous_{};
  std::size_t previous_length_ = 0;
};
