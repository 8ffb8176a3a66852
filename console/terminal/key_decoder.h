#pragma once
// Turns the bytes a terminal sends into PC keys. A pure push parser: bytes
// and the quiet time between them go in, keys come out; no I/O, no clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "key.h"

class KeyDecoder {
 public:
  // After a lone Esc, how long to wait for the rest of a sequence.
  static constexpr std::chrono::milliseconds kEscTimeout{50};
  // Once a sequence (ESC [, ESC O) or a control string has begun, how long
  // to wait for its next byte before dropping it.
  static constexpr std::chrono::milliseconds kSequenceTimeout{1000};
  // A control string whose body runs longer is dropped up to there, and
  // what follows counts afresh.
  static constexpr std::size_t kStringLimit = 4096;

  // `utf8`: the terminal sends UTF-8, mapped to CP437; otherwise only ASCII is a key.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Takes one byte; keys it completes go to `out`.
  void feed(std::uint8_t byte, KeyQueue& out);

  // `quiet` more time has passed with no byte; a pending lone Esc, or an
  // unfinished sequence or control string, may now be complete or dropped.
  void elapse(std::chrono::milliseconds quiet, KeyQueue& out);

  // How much longer the decoder waits for the rest of what it holds;
  // nullopt when it holds nothing and needs no timer.
  std::optional<std::chrono::milliseconds> time_left() const;

  // Forgets anything half read.
  void reset();

 private:
  bool utf8_;
  // What is half read between two bytes, in a fixed room: feeding a byte
  // never allocates.
  // Introducer: ESC and a control string's letter, nothing after them yet;
  // String: in its body; StringEsc: an ESC in the body (ST, or the end anyway).
  enum class State : std::uint8_t { Ground, Esc, Csi, Ss3, CsiBracket, Utf8, Introducer, String, StringEsc };

  void ground(std::uint8_t byte, KeyQueue& out);
  void after_esc(std::uint8_t byte, KeyQueue& out);
  void in_sequence(std::uint8_t byte, KeyQueue& out);
  void in_utf8(std::uint8_t byte, KeyQueue& out);
  void in_string(std::uint8_t byte, KeyQueue& out);
  void start_sequence(State state);
  void parameter_byte(std::uint8_t byte);
  std::optional<Key> finish_csi(std::uint8_t final_byte) const;
  std::optional<Key> finish_ss3(std::uint8_t final_byte) const;
  std::optional<std::chrono::milliseconds> limit() const;

  State state_ = State::Ground;
  std::chrono::milliseconds quiet_{0};
  // CSI parameters: at most a few numbers matter; the rest are counted and ignored.
  std::uint16_t params_[4] = {};
  std::uint8_t param_count_ = 0;
  bool param_overflow_ = false;
  bool private_marker_ = false;
  std::uint8_t intermediate_ = 0;
  // UTF-8 sequence being collected.
  char32_t utf8_code_ = 0;
  std::uint8_t utf8_needed_ = 0;
  std::uint8_t utf8_seen_ = 0;
  // The control string being dropped: its letter after ESC, and the body's length so far.
  std::uint8_t introducer_ = 0;
  std::uint16_t string_length_ = 0;
};
