#pragma once
// What the program has changed on the terminal, as the steps that undo it,
// newest last: one list, from which every way of giving the terminal back
// is made (the restore at the end and before a stop, the end by a signal,
// the hang-up, the crash). A change puts its step on before it takes
// effect, and a step comes off just before it is carried out, so an end
// that cuts into another one's carries out only what is left. A change made
// again while its undo is on the list (raw mode after a stop the program
// did not make itself) keeps its one step. Fixed room and plain data, so a
// crash handler can read it at any moment.

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

struct TtyUndo {
  enum class Kind : std::uint8_t {
    Bytes,  // a control sequence that puts a setting back
    Watch,  // the input watch is closed
    Modes,  // the modes found at start-up are put back
  };
  Kind kind;
  // Bytes only: a constant's, so a crash handler can still send them.
  std::string_view bytes;
  friend bool operator==(const TtyUndo&, const TtyUndo&) = default;
};

class UndoList {
 public:
  // One of each change the program makes at a time: raw modes, the input
  // watch, autowrap off and a scroll region.
  static constexpr std::size_t kRoom = 4;

  // Puts `step` on as the newest, unless it is on the list already; true
  // when it put it on.
  bool push(const TtyUndo& step) {
    for (std::size_t i = 0; i < size(); ++i)
      if (steps_[i] == step) return false;
    // More kinds of change than the room is a fault of the back end; the
    // crash's restore still undoes what the list holds.
    if (count_ == kRoom) std::abort();
    steps_[count_] = step;
    // The step is whole before a handler can count it.
    std::atomic_signal_fence(std::memory_order_release);
    count_ = count_ + 1;
    return true;
  }
  // Takes the newest step off, to be carried out. Only when not empty.
  TtyUndo pop() {
    count_ = count_ - 1;
    std::atomic_signal_fence(std::memory_order_acq_rel);
    return steps_[count_];
  }
  void clear() { count_ = 0; }

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return static_cast<std::size_t>(count_); }
  // From the oldest, 0, to the newest, size() - 1.
  const TtyUndo& operator[](std::size_t i) const { return steps_[i]; }
  const TtyUndo& newest() const { return steps_[size() - 1]; }

 private:
  TtyUndo steps_[kRoom]{};
  volatile sig_atomic_t count_ = 0;
};
