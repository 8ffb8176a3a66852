#include "key_decoder.h"

#include <algorithm>

#include "cp437.h"
#include "pc_keys.h"
#include "utf8.h"

// Keys without a character are delivered by their PC second codes. Terminals
// tell a key and its modifiers in several dialects (xterm, VT220, the Linux
// console, rxvt); each is mapped to a named key plus modifier bits, and the
// PC code is then looked up, so the dialects cannot disagree.

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;

// Terminals answer queries (colours, settings, their version) with control
// strings, which may arrive late, while the program runs: OSC (ESC ]), DCS
// (ESC P), APC (ESC _), PM (ESC ^) and SOS (ESC X), each ended by ST
// (ESC \), an OSC also by BEL. Only the 7-bit forms: the decoder takes no
// 8-bit C1 introducer, and in UTF-8 a body's 0x9C is part of a character.
bool introduces_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

using pc_keys::alt_code;
using pc_keys::Codes;
using pc_keys::function_key;
using pc_keys::kAlt;
using pc_keys::kCtrl;
using pc_keys::kDel;
using pc_keys::kDown;
using pc_keys::kEnd;
using pc_keys::kHome;
using pc_keys::kIns;
using pc_keys::kLeft;
using pc_keys::kPgDn;
using pc_keys::kPgUp;
using pc_keys::kRight;
using pc_keys::kShift;
using pc_keys::kUp;
using pc_keys::with_modifiers;

// xterm's modifier parameter is 1 plus a bit set; bits above Ctrl (Meta,
// Super, lock states in some terminals) have no PC counterpart.
constexpr unsigned xterm_modifiers(unsigned parameter) {
  return parameter == 0 ? 0 : (parameter - 1) & (kShift | kAlt | kCtrl);
}

struct Named {
  Codes codes;
  unsigned modifiers;
};

// The number of a CSI n~ key. rxvt and the Linux console send Shift-F3..F10
// as the VT220's F13..F20 (25-34); Shift-F1/F2 arrive as 23/24, which are
// taken as F11/F12, the more common meaning.
struct Tilde {
  std::uint8_t number;
  Named key;
};

// clang-format off
constexpr Tilde kTildeKeys[] = {
    {1, {kHome, 0}}, {2, {kIns, 0}}, {3, {kDel, 0}}, {4, {kEnd, 0}},
    {5, {kPgUp, 0}}, {6, {kPgDn, 0}}, {7, {kHome, 0}}, {8, {kEnd, 0}},
    {11, {function_key(1), 0}}, {12, {function_key(2), 0}}, {13, {function_key(3), 0}},
    {14, {function_key(4), 0}}, {15, {function_key(5), 0}}, {17, {function_key(6), 0}},
    {18, {function_key(7), 0}}, {19, {function_key(8), 0}}, {20, {function_key(9), 0}},
    {21, {function_key(10), 0}}, {23, {function_key(11), 0}}, {24, {function_key(12), 0}},
    {25, {function_key(3), kShift}}, {26, {function_key(4), kShift}},
    {28, {function_key(5), kShift}}, {29, {function_key(6), kShift}},
    {31, {function_key(7), kShift}}, {32, {function_key(8), kShift}},
    {33, {function_key(9), kShift}}, {34, {function_key(10), kShift}},
};
// clang-format on

std::optional<Named> tilde_key(unsigned n) {
  for (const Tilde& entry : kTildeKeys) {
    if (entry.number == n) return entry.key;
  }
  return std::nullopt;
}

// The final letter of a cursor key, CSI or SS3 alike.
std::optional<Codes> cursor_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrows: ESC [ a..d with Shift, ESC O a..d with Ctrl.
std::optional<Codes> rxvt_arrow(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'a':
      return kUp;
    case 'b':
      return kDown;
    case 'c':
      return kRight;
    case 'd':
      return kLeft;
    default:
      return std::nullopt;
  }
}

std::optional<Codes> pf_key(std::uint8_t final_byte) {
  if (final_byte >= 'P' && final_byte <= 'S') return function_key(final_byte - 'P' + 1);
  return std::nullopt;
}

// The keypad in application mode (VT220 DECKPAM) sends SS3 plus a letter;
// these are the characters it stands for.
std::optional<std::uint8_t> keypad_character(std::uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return static_cast<std::uint8_t>('0' + (final_byte - 'p'));
  switch (final_byte) {
    case 'M':
      return 13;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    case 'I':
      return 9;
    case ' ':
      return ' ';
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, KeyQueue& out) {
  quiet_ = std::chrono::milliseconds{0};
  switch (state_) {
    case State::Ground:
      ground(byte, out);
      return;
    case State::Esc:
      after_esc(byte, out);
      return;
    case State::Csi:
    case State::Ss3:
    case State::CsiBracket:
      in_sequence(byte, out);
      return;
    case State::Utf8:
      in_utf8(byte, out);
      return;
    case State::Introducer:
      state_ = State::String;
      string_length_ = 0;
      in_string(byte, out);
      return;
    case State::String:
    case State::StringEsc:
      in_string(byte, out);
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, KeyQueue& out) {
  if (byte == kEsc) {
    state_ = State::Esc;
  } else if (byte == 3) {
    out.push(Key::ctrl_break());
  } else if (byte == 0) {
    out.push(Key::extended(pc_keys::kCtrlAt));
  } else if (byte == 127 || byte == 8) {
    out.push(Key::character(8));  // terminals differ in which one Backspace sends
  } else if (byte < 128) {
    out.push(Key::character(byte));
  } else if (utf8_) {
    const auto lead = utf8_lead(byte);
    if (!lead) return;  // a stray continuation or an impossible lead
    utf8_needed_ = lead->continuations;
    utf8_code_ = lead->bits;
    utf8_seen_ = 0;
    state_ = State::Utf8;
  }
}

void KeyDecoder::after_esc(std::uint8_t byte, KeyQueue& out) {
  if (byte == kEsc) {
    out.push(Key::character(27));  // the first was a lone Esc; the second may start a sequence
    return;
  }
  state_ = State::Ground;
  if (byte < 0x20) {
    // Alt with a control key has no PC code; the control key itself still counts,
    // so Ctrl-C and Enter are never lost.
    ground(byte, out);
  } else if (byte == '[') {
    start_sequence(State::Csi);
  } else if (byte == 'O') {
    start_sequence(State::Ss3);
  } else if (introduces_string(byte)) {
    // Alt-Shift-P and Alt-Shift-X send these too: on its own, with nothing
    // after it within the Esc wait, it is the Alt key still.
    introducer_ = byte;
    state_ = State::Introducer;
  } else if (const auto code = alt_code(byte)) {
    out.push(Key::extended(*code));
  }
  // Any other Alt combination is dropped, never taken as text. A UTF-8 lead
  // dropped here leaves its continuation bytes, which are dropped as strays.
}

void KeyDecoder::start_sequence(State state) {
  state_ = state;
  std::fill(std::begin(params_), std::end(params_), std::uint16_t{0});
  param_count_ = 0;
  param_overflow_ = false;
  private_marker_ = false;
  intermediate_ = 0;
}

// private_marker_ stands for anything that makes the sequence no key of ours
// (markers, sub-parameters, parameters after an intermediate); param_overflow_
// for more numbers, or bigger ones, than any key uses.
void KeyDecoder::parameter_byte(std::uint8_t byte) {
  if (intermediate_ != 0) private_marker_ = true;
  if (byte >= '0' && byte <= '9') {
    if (param_count_ == 0) param_count_ = 1;
    if (param_count_ > std::size(params_)) return;
    auto& value = params_[param_count_ - 1];
    const unsigned next = value * 10u + (byte - '0');
    if (next > 9999) param_overflow_ = true;
    value = static_cast<std::uint16_t>(std::min(next, 10000u));
  } else if (byte == ';') {
    if (param_count_ == 0) param_count_ = 1;  // an empty first parameter
    if (param_count_ < std::size(params_) + 1) ++param_count_;
    if (param_count_ > std::size(params_)) param_overflow_ = true;
  } else {
    private_marker_ = true;
  }
}

void KeyDecoder::in_sequence(std::uint8_t byte, KeyQueue& out) {
  // No sequence holds a control, DEL or 8-bit byte: the sequence is abandoned
  // and the byte counts on its own.
  if (byte < 0x20 || byte >= 0x7F) {
    state_ = State::Ground;
    ground(byte, out);
    return;
  }
  if (state_ == State::CsiBracket) {
    // The Linux console's F1-F5. ESC [ [ itself is complete, so any other byte is not part of it.
    state_ = State::Ground;
    if (byte >= 'A' && byte <= 'E') {
      out.push(Key::extended(function_key(byte - 'A' + 1).plain));
    } else {
      ground(byte, out);
    }
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    parameter_byte(byte);
    return;
  }
  if (state_ == State::Csi && byte <= 0x2F) {
    // rxvt ends its Shift forms with '$', which is otherwise an intermediate.
    const bool rxvt_shift =
        byte == '$' && intermediate_ == 0 && param_count_ == 1 && !private_marker_ && !param_overflow_;
    if (!rxvt_shift) {
      if (intermediate_ != 0) private_marker_ = true;
      intermediate_ = byte;
      return;
    }
  }
  if (state_ == State::Csi && byte == '[' && param_count_ == 0 && !private_marker_ && intermediate_ == 0) {
    state_ = State::CsiBracket;
    return;
  }
  const bool csi = state_ == State::Csi;
  state_ = State::Ground;
  if (private_marker_ || param_overflow_ || intermediate_ != 0) return;  // unknown: dropped whole
  if (const auto key = csi ? finish_csi(byte) : finish_ss3(byte)) out.push(*key);
}

std::optional<Key> KeyDecoder::finish_csi(std::uint8_t final_byte) const {
  const unsigned first = param_count_ >= 1 ? params_[0] : 0;
  const unsigned second = param_count_ >= 2 ? params_[1] : 0;

  // Cursor keys and xterm's modified F1-F4: nothing, or 1;m.
  const auto cursor = cursor_key(final_byte);
  const auto pf = pf_key(final_byte);
  if (cursor || pf) {
    if (param_count_ > 2 || first > 1) return std::nullopt;
    // A bare CSI P..S is a terminal command, not a key.
    if (pf && param_count_ < 2) return std::nullopt;
    return with_modifiers(cursor ? *cursor : *pf, xterm_modifiers(second));
  }
  if (param_count_ == 0) {
    if (final_byte == 'Z') return Key::extended(pc_keys::kBackTab);
    if (const auto arrow = rxvt_arrow(final_byte)) return with_modifiers(*arrow, kShift);
    return std::nullopt;
  }

  // CSI n~, n;m~ and rxvt's n$ (Shift), n^ (Ctrl), n@ (Ctrl+Shift).
  unsigned modifiers = 0;
  switch (final_byte) {
    case '~':
      if (param_count_ > 2) return std::nullopt;
      modifiers = xterm_modifiers(second);
      break;
    case '$':
    case '^':
    case '@':
      if (param_count_ != 1) return std::nullopt;
      modifiers = final_byte == '$' ? kShift : kCtrl;
      break;
    default:
      return std::nullopt;
  }
  const auto named = tilde_key(first);
  if (!named) return std::nullopt;
  return with_modifiers(named->codes, named->modifiers | modifiers);
}

std::optional<Key> KeyDecoder::finish_ss3(std::uint8_t final_byte) const {
  // Old xterms put a modifier between SS3 and the letter: ESC O 5 A.
  if (param_count_ > 1) return std::nullopt;
  const unsigned modifiers = xterm_modifiers(param_count_ == 1 ? params_[0] : 0);
  if (const auto cursor = cursor_key(final_byte)) return with_modifiers(*cursor, modifiers);
  if (const auto pf = pf_key(final_byte)) return with_modifiers(*pf, modifiers);
  if (param_count_ != 0) return std::nullopt;
  if (const auto arrow = rxvt_arrow(final_byte)) return with_modifiers(*arrow, kCtrl);
  if (const auto c = keypad_character(final_byte)) return Key::character(*c);
  return std::nullopt;
}

void KeyDecoder::in_utf8(std::uint8_t byte, KeyQueue& out) {
  const ByteRange range = utf8_seen_ == 0 ? utf8_first_continuation({utf8_code_, utf8_needed_}) : ByteRange{0x80, 0xBF};
  state_ = State::Ground;
  if (byte < range.low || byte > range.high) {
    // The character so far is dropped; the byte that broke it still counts.
    ground(byte, out);
    return;
  }
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
  if (++utf8_seen_ < utf8_needed_) {
    state_ = State::Utf8;
    return;
  }
  if (const auto cp437 = unicode_to_cp437_upper(utf8_code_)) out.push(Key::character(*cp437));
}

// A control string's body is dropped byte by byte, never kept: only its
// length is counted. Every byte but Ctrl-C belongs to it (a reply may hold
// any text, controls and 8-bit bytes too); Ctrl-C still counts, as in a sequence.
void KeyDecoder::in_string(std::uint8_t byte, KeyQueue& out) {
  if (state_ == State::StringEsc) {
    // ESC \ is ST. Any other ESC ends the string as well and begins
    // afresh, with no Esc key for the ESC that ended it.
    state_ = State::Esc;
    if (byte == '\\') {
      state_ = State::Ground;
    } else if (byte != kEsc) {
      after_esc(byte, out);
    }
    return;
  }
  if (byte == 3) {
    state_ = State::Ground;
    out.push(Key::ctrl_break());
  } else if (byte == kEsc) {
    state_ = State::StringEsc;
  } else if (byte == kBel && introducer_ == ']') {
    state_ = State::Ground;
  } else if (string_length_ == kStringLimit) {
    state_ = State::Ground;
    ground(byte, out);
  } else {
    ++string_length_;
  }
}

std::optional<std::chrono::milliseconds> KeyDecoder::limit() const {
  switch (state_) {
    case State::Ground:
      return std::nullopt;
    case State::Esc:
    case State::Utf8:
    case State::Introducer:
      return kEscTimeout;
    case State::Csi:
    case State::Ss3:
    case State::CsiBracket:
    case State::String:
    case State::StringEsc:
      return kSequenceTimeout;
  }
  return std::nullopt;
}

void KeyDecoder::elapse(std::chrono::milliseconds quiet, KeyQueue& out) {
  const auto wait = limit();
  if (!wait || quiet <= std::chrono::milliseconds{0}) return;
  if (quiet < *wait - quiet_) {
    quiet_ += quiet;
    return;
  }
  // Nothing followed in time: a lone Esc is the Esc key, an introducer on
  // its own the Alt key it is without a string; anything else half read is dropped.
  if (state_ == State::Esc) out.push(Key::character(27));
  if (state_ == State::Introducer) {
    if (const auto code = alt_code(introducer_)) out.push(Key::extended(*code));
  }
  state_ = State::Ground;
  quiet_ = std::chrono::milliseconds{0};
}

std::optional<std::chrono::milliseconds> KeyDecoder::time_left() const {
  const auto wait = limit();
  if (!wait) return std::nullopt;
  return *wait - quiet_;
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  quiet_ = std::chrono::milliseconds{0};
  start_sequence(State::Ground);
  utf8_code_ = 0;
  utf8_needed_ = 0;
  utf8_seen_ = 0;
}
