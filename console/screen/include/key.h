#pragma once
// A key as the keyboard delivers it, and the queue of keys typed ahead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

struct Key {
  enum class Kind : std::uint8_t {
    Char,      // a key with a character: code is its byte (CP437)
    Extended,  // a key without a character: code is its second code
    Break,     // Ctrl-Break
  };
  Kind kind = Kind::Char;
  std::uint8_t code = 0;

  static constexpr Key character(std::uint8_t c) { return {Kind::Char, c}; }
  static constexpr Key extended(std::uint8_t second) { return {Kind::Extended, second}; }
  static constexpr Key ctrl_break() { return {Kind::Break, 0}; }
  friend constexpr bool operator==(Key, Key) = default;
};

// A fixed ring, so a flood of typed-ahead keys cannot grow memory.
class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 512;

  // False when full: the key is lost, as on a full keyboard buffer.
  bool push(Key key) {
    if (count_ == kCapacity) return false;
    keys_[(head_ + count_) % kCapacity] = key;
    ++count_;
    if (key.kind == Key::Kind::Break) ++breaks_;
    return true;
  }
  std::optional<Key> pop() {
    if (count_ == 0) return std::nullopt;
    const Key key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    if (key.kind == Key::Kind::Break) --breaks_;
    return key;
  }
  // Ctrl-Break acts before the keys typed ahead of it, so it is looked for anywhere.
  bool holds_break() const { return breaks_ > 0; }
  void clear() { head_ = count_ = breaks_ = 0; }
  std::size_t size() const { return count_; }
  std::size_t room() const { return kCapacity - count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<Key, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t breaks_ = 0;
};
