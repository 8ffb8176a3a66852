#pragma once
// Turns the Windows console's key events into PC keys, as the terminal's
// key decoder does with a terminal's bytes: the same key held with the same
// modifiers gives the same Key on both. Pure: a key event's fields go in,
// keys come out. No Win32 call and no <windows.h>, so it builds, and is
// tested, on every system.

#include <cstdint>

#include "key.h"

// The fields of a KEY_EVENT_RECORD that a key depends on.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key = 0;
  char16_t character = 0;  // UTF-16; 0 for a key without one
  std::uint32_t control_state = 0;
};

// Win32's values, fixed by its ABI (the device checks them against
// <windows.h> where it is built).
namespace win32_keys {

// dwControlKeyState
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;

// wVirtualKeyCode
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kPrior = 0x21;
inline constexpr std::uint16_t kNext = 0x22;
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kDigit2 = 0x32;
inline constexpr std::uint16_t kF1 = 0x70;
inline constexpr std::uint16_t kF12 = 0x7B;

}  // namespace win32_keys

// The keys `event` gives, into `out` (as many as its repeat count says,
// while `out` has room).
void translate_key_event(const ConsoleKeyEvent& event, KeyQueue& out);
