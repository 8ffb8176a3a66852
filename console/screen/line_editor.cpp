#include "line_editor.h"

#include <algorithm>

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kLineFeed = 10;

// Control keys that edit the line; every other code below 32 is ignored.
constexpr std::uint8_t kCtrlA = 1;   // erase all
constexpr std::uint8_t kCtrlD = 4;   // bring back one character of the previous line
constexpr std::uint8_t kCtrlF = 6;   // bring back the rest of the previous line
constexpr std::uint8_t kCtrlS = 19;  // erase one
constexpr std::uint8_t kEsc = 27;    // erase all

}  // namespace

LineEditor::LineEditor(std::string_view previous) : previous_length_(std::min(previous.size(), kMaxLength)) {
  std::copy_n(previous.begin(), previous_length_, previous_.begin());
}

bool LineEditor::take(Key key, std::string& echo) {
  if (key.kind != Key::Kind::Char) return false;  // keys without a character, and Break
  switch (key.code) {
    case kEnter:
      echo += kEnter;
      echo += kLineFeed;
      return true;
    case kBackspace:
    case kCtrlS:
      erase_last(echo);
      return false;
    case kEsc:
    case kCtrlA:
      while (length_ > 0) erase_last(echo);
      return false;
    case kCtrlD:
      recall_next(echo);
      return false;
    case kCtrlF:
      while (length_ < previous_length_ && length_ < kMaxLength) recall_next(echo);
      return false;
    default:
      break;
  }
  if (key.code < 32 || length_ == kMaxLength) return false;
  chars_[length_++] = static_cast<char>(key.code);
  echo += static_cast<char>(key.code);
  return false;
}

void LineEditor::erase_last(std::string& echo) {
  if (length_ == 0) return;
  --length_;
  // The screen's backspace only moves the cursor, so the character is blanked over.
  echo += kBackspace;
  echo += ' ';
  echo += kBackspace;
}

void LineEditor::recall_next(std::string& echo) {
  if (length_ >= previous_length_ || length_ == kMaxLength) return;
  const char c = previous_[length_];
  chars_[length_++] = c;
  echo += c;
}
