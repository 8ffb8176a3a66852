#pragma once
// Standard output for the answers and the forms that write text: written
// in large blocks, and a failure to write it is a failure of the program.

#include <string>
#include <string_view>

// Writes `text` and gives 0; when standard output cannot take it (a closed
// descriptor, a full disk), a line on standard error and 1.
int print(std::string_view text);

// Text that goes out in large blocks: a failure ends the program with 1,
// after the line on standard error.
class BlockOutput {
 public:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  // Where the next `room` bytes may be put, sending what is held first
  // when they would not fit beside it.
  char* room_for(std::size_t room) {
    if (held_ + room > bytes_.size()) make_room(room);
    return bytes_.data() + held_;
  }
  // `end` is where what was put since room_for() stops.
  void took(const char* end) { held_ = static_cast<std::size_t>(end - bytes_.data()); }
  void flush();

 private:
  void make_room(std::size_t room);  // sends what is held; grows for a larger room

  std::string bytes_ = std::string(2 * kBlock, '\0');
  std::size_t held_ = 0;
};
