#pragma once
// The PC's second codes of the keys without a character, for the back ends
// that turn what their keyboard sends into keys: each names the key and its
// modifiers, then looks the code up here.

#include <cstdint>
#include <optional>

#include "key.h"

namespace pc_keys {

enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

// A named key's second codes: plain, with Shift, with Ctrl, with Alt.
struct Codes {
  std::uint8_t plain, shift, ctrl, alt;
};

// Shift with a cursor key gives the plain code, as on a PC.
inline constexpr Codes kHome{71, 71, 119, 151};
inline constexpr Codes kUp{72, 72, 141, 152};
inline constexpr Codes kPgUp{73, 73, 132, 153};
inline constexpr Codes kLeft{75, 75, 115, 155};
inline constexpr Codes kRight{77, 77, 116, 157};
inline constexpr Codes kEnd{79, 79, 117, 159};
inline constexpr Codes kDown{80, 80, 145, 160};
inline constexpr Codes kPgDn{81, 81, 118, 161};
inline constexpr Codes kIns{82, 82, 146, 162};
inline constexpr Codes kDel{83, 83, 147, 163};

// Shift-Tab.
inline constexpr std::uint8_t kBackTab = 15;
// Ctrl-@ (Ctrl-2), the key that types the byte 0.
inline constexpr std::uint8_t kCtrlAt = 3;

// F1 to F12.
constexpr Codes function_key(int n) {
  if (n == 11) return {133, 135, 137, 139};
  if (n == 12) return {134, 136, 138, 140};
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i), static_cast<std::uint8_t>(94 + i),
          static_cast<std::uint8_t>(104 + i)};
}

// When several modifiers are held, the PC reports only one: Ctrl, else Alt, else Shift.
constexpr Key with_modifiers(Codes codes, unsigned modifiers) {
  if (modifiers & kCtrl) return Key::extended(codes.ctrl);
  if (modifiers & kAlt) return Key::extended(codes.alt);
  if (modifiers & kShift) return Key::extended(codes.shift);
  return Key::extended(codes.plain);
}

// Alt with a letter, digit, '-' or '=' gives the PC's Alt codes: a
// letter's scan code, 120-129 for the digits 1-9 and 0.
constexpr std::optional<std::uint8_t> alt_code(char32_t ch) {
  constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= U'a' && ch <= U'z') return kLetterScan[ch - U'a'];
  if (ch >= U'A' && ch <= U'Z') return kLetterScan[ch - U'A'];
  if (ch >= U'1' && ch <= U'9') return static_cast<std::uint8_t>(120 + (ch - U'1'));
  if (ch == U'0') return 129;
  if (ch == U'-') return 130;
  if (ch == U'=') return 131;
  return std::nullopt;
}

}  // namespace pc_keys
