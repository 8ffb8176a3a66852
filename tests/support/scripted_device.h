#pragma once
// A console device for in-process tests: keys come from a script, the screen
// is the model itself, and the message after the end is kept for checking.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "key.h"

// Thrown when the program asks for a key after the script has run out, so a
// test can stop a session at any point and look at it.
struct ScriptExhausted {};

// The keys of typed text, one character key per byte.
std::vector<Key> typed(std::string_view text);

class ScriptedDevice final : public ConsoleDevice {
 public:
  explicit ScriptedDevice(std::vector<Key> script = {}) : script_(std::move(script)) {}

  // A Ctrl-C that comes while a word-file step runs on: the `checks`th time
  // the step asks whether anything has arrived, the answer is yes, and a
  // Ctrl-Break is there to collect.
  void break_at_attention_check(int checks) { break_at_check_ = checks; }

  void collect_keys(KeyQueue& keys, bool wait) override;
  bool attention_pending() override;
  void discard_input() override { discarded_ = true; }
  void show(Screen& screen) override;
  void restore() override { ++restores_; }
  void write_after_restore(std::string_view text) override { message_ += text; }

  const std::string& message() const { return message_; }
  int restores() const { return restores_; }
  int bells() const { return bells_; }
  bool discarded_input() const { return discarded_; }
  // The times the screen was shown (a write to a terminal, when anything
  // changed) before each wait for a key, in order; the last count is for
  // what came after the last wait.
  const std::vector<int>& shows_between_waits() const { return shows_; }
  // Keys the program has not taken from the script yet.
  std::size_t keys_left() const { return script_.size() - next_; }
  // The times a word-file step has asked whether anything arrived.
  int attention_checks() const { return checks_; }

 private:
  std::vector<Key> script_;
  std::size_t next_ = 0;
  std::string message_;
  int restores_ = 0;
  int bells_ = 0;
  bool discarded_ = false;
  int break_at_check_ = 0;  // 0: no Ctrl-C comes during a step
  int checks_ = 0;
  bool break_arrived_ = false;
  std::vector<int> shows_{0};
};

// Builds a script from pieces: typed text and single keys.
class Script {
 public:
  Script& type(std::string_view text);
  Script& key(Key k);
  Script& extended(std::uint8_t second_code) { return key(Key::extended(second_code)); }
  Script& ctrl_break() { return key(Key::ctrl_break()); }
  operator std::vector<Key>() const { return keys_; }  // NOLINT: a script is its keys

 private:
  std::vector<Key> keys_;
};

// The text of one screen row (from 1), trailing blanks dropped.
std::string screen_row(int row);
