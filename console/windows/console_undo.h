#pragma once
// What the program has changed on the Windows console, as the steps that
// undo it, newest last: one list, from which every way of giving the
// console back is made. A change puts its step on before it takes effect,
// and a step comes off just before it is carried out, so an end that cuts
// into another one's carries out only what is left; a change made again
// while its undo is on the list keeps its one step. Pure, with no
// <windows.h>: the device carries the steps out through its table of calls.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

struct ConsoleUndo {
  enum class Kind : std::uint8_t {
    InputMode,   // the input mode found at start-up is put back (value)
    CursorInfo,  // the cursor's size (value) and visibility (visible) are put back
  };
  Kind kind;
  std::uint32_t value = 0;
  bool visible = false;
  friend bool operator==(const ConsoleUndo&, const ConsoleUndo&) = default;
};

class ConsoleUndoList {
 public:
  // One of each kind of change at a time.
  static constexpr std::size_t kRoom = 2;

  // Puts `step` on as the newest, unless one of its kind is on already;
  // true when it put it on.
  bool push(const ConsoleUndo& step) {
    for (std::size_t i = 0; i < count_; ++i)
      if (steps_[i].kind == step.kind) return false;
    if (count_ == kRoom) std::abort();  // more kinds than room: a fault of the device
    steps_[count_++] = step;
    return true;
  }
  // Takes the newest step off, to be carried out. Only when not empty.
  ConsoleUndo pop() { return steps_[--count_]; }

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // From the oldest, 0, to the newest, size() - 1.
  const ConsoleUndo& operator[](std::size_t i) const { return steps_[i]; }

 private:
  ConsoleUndo steps_[kRoom]{};
  std::size_t count_ = 0;
};
