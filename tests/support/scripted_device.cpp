#include "scripted_device.h"

#include "console.h"

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

void ScriptedDevice::collect_keys(KeyQueue& keys, bool wait) {
  if (break_arrived_) {
    break_arrived_ = false;
    keys.push(Key::ctrl_break());
    return;
  }
  // Only as the program waits does the next key "arrive", one at a time,
  // except that a Ctrl-Break arrives as soon as it is next in the script.
  if (next_ < script_.size() && script_[next_].kind == Key::Kind::Break) {
    keys.push(script_[next_++]);
    return;
  }
  if (!wait) return;
  shows_.push_back(0);
  if (next_ == script_.size()) throw ScriptExhausted{};
  keys.push(script_[next_++]);
}

bool ScriptedDevice::attention_pending() {
  if (++checks_ == break_at_check_) break_arrived_ = true;
  return break_arrived_;
}

void ScriptedDevice::show(Screen& screen) {
  bells_ += screen.take_bells();
  ++shows_.back();
}

Script& Script::type(std::string_view text) {
  for (const Key k : typed(text)) keys_.push_back(k);
  return *this;
}

Script& Script::key(Key k) {
  keys_.push_back(k);
  return *this;
}

std::string screen_row(int row) {
  std::string text;
  for (int x = 0; x < kScreenWidth; ++x) text += static_cast<char>(console_screen().cell(x, row - 1).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
