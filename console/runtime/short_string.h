#pragma once
// A text of 8-bit characters with a fixed capacity, kept inline: no heap.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

// The most characters a string holds: a string of full length (a name, a
// line read, a typed word) holds this many.
inline constexpr std::size_t kStringLength = 255;

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= kStringLength);

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  ShortString(std::string_view text) { assign(text); }  // NOLINT: assignment from text is natural

  // Keeps at most the capacity; the rest is dropped, as a short string does.
  void assign(std::string_view text) {
    length_ = std::min(text.size(), N);
    std::memcpy(chars_.data(), text.data(), length_);
  }
  void append(std::string_view text) {
    const std::size_t n = std::min(text.size(), N - length_);
    std::memcpy(chars_.data() + length_, text.data(), n);
    length_ += n;
  }
  ShortString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  std::string_view view() const { return {chars_.data(), length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  // Raw access for readers that fill the characters in place.
  char* data() { return chars_.data(); }
  void set_size(std::size_t n) { length_ = std::min(n, N); }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N> chars_{};
  std::size_t length_ = 0;
};
