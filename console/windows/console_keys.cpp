#include "console_keys.h"

#include <optional>

#include "cp437.h"
#include "pc_keys.h"

namespace {

using namespace win32_keys;

std::optional<pc_keys::Codes> named_key(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case kHome:
      return pc_keys::kHome;
    case kUp:
      return pc_keys::kUp;
    case kPrior:
      return pc_keys::kPgUp;
    case kLeft:
      return pc_keys::kLeft;
    case kRight:
      return pc_keys::kRight;
    case kEnd:
      return pc_keys::kEnd;
    case kDown:
      return pc_keys::kDown;
    case kNext:
      return pc_keys::kPgDn;
    case kInsert:
      return pc_keys::kIns;
    case kDelete:
      return pc_keys::kDel;
    default:
      if (virtual_key >= kF1 && virtual_key <= kF12) return pc_keys::function_key(virtual_key - kF1 + 1);
      return std::nullopt;
  }
}

unsigned modifiers_of(std::uint32_t state) {
  unsigned modifiers = 0;
  if (state & kShift) modifiers |= pc_keys::kShift;
  if (state & (kLeftAlt | kRightAlt)) modifiers |= pc_keys::kAlt;
  if (state & (kLeftCtrl | kRightCtrl)) modifiers |= pc_keys::kCtrl;
  return modifiers;
}

// AltGr is Right Alt with Left Ctrl: the key types the character it shows
// (@ or { on many layouts), never an Alt code.
bool alt_gr(std::uint32_t state) { return (state & kRightAlt) && (state & kLeftCtrl); }

// A control code as the terminal's decoder takes the same byte.
std::optional<Key> control_key(char16_t c) {
  if (c == 3) return Key::ctrl_break();
  if (c == 8 || c == 127) return Key::character(8);  // Backspace, and Ctrl-Backspace's DEL
  return Key::character(static_cast<std::uint8_t>(c));
}

// A typed character: ASCII as itself, the rest through code page 437's
// upper half; anything else has no PC key.
std::optional<Key> character_key(char16_t c) {
  if (c < 0x20 || c == 127) return control_key(c);
  if (c < 0x80) return Key::character(static_cast<std::uint8_t>(c));
  if (const auto byte = unicode_to_cp437_upper(c)) return Key::character(*byte);
  return std::nullopt;
}

std::optional<Key> key_of(const ConsoleKeyEvent& event) {
  const char16_t c = event.character;
  // A character composed on the keypad with Alt held comes as Alt's release.
  if (!event.key_down) {
    if (event.virtual_key == kMenu && c != 0) return character_key(c);
    return std::nullopt;
  }
  const unsigned modifiers = modifiers_of(event.control_state);
  if (const auto codes = named_key(event.virtual_key)) return pc_keys::with_modifiers(*codes, modifiers);
  if (event.virtual_key == kTab && (modifiers & pc_keys::kShift)) return Key::extended(pc_keys::kBackTab);
  if (c == 0) {
    if (event.virtual_key == kDigit2 && (modifiers & pc_keys::kCtrl)) return Key::extended(pc_keys::kCtrlAt);
    return std::nullopt;  // a modifier alone, a lock key, or a key of no PC meaning
  }
  if ((modifiers & pc_keys::kAlt) && !alt_gr(event.control_state)) {
    // Alt with a control key has no PC code; the control key itself still
    // counts, so Ctrl-C and Enter are never lost. Any other Alt
    // combination is dropped, never taken as text.
    if (c < 0x20) return control_key(c);
    if (const auto code = pc_keys::alt_code(c)) return Key::extended(*code);
    return std::nullopt;
  }
  return character_key(c);
}

}  // namespace

void translate_key_event(const ConsoleKeyEvent& event, KeyQueue& out) {
  const auto key = key_of(event);
  if (!key) return;
  // A held key repeats in one event; a full queue loses the rest, as a full
  // keyboard buffer does.
  const unsigned times = event.repeat_count == 0 ? 1 : event.repeat_count;
  for (unsigned i = 0; i < times; ++i)
    if (!out.push(*key)) return;
}
