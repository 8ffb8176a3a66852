#pragma once
// The console: one 80x25 screen with a text window, the keyboard, and the
// two standard text streams INPUT and OUTPUT bound to them.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "device.h"
#include "screen.h"
#include "short_string.h"

// Brings the console up on `device`: the whole screen is the window, and
// INPUT and OUTPUT are bound to the keyboard and the screen. The device must
// outlive the console's use.
void ASSIGNCRT(ConsoleDevice& device);
// What the console answers its device (device.h), for whoever makes the
// device: it answers only while it is up on that device.
ConsoleQuestions console_questions();

// Closes INPUT and OUTPUT: what was written is shown, and the device gives
// the terminal back. Part of every program end.
void close_console();
// Text on standard output beside the console, once it is closed.
void write_outside_console(std::string_view text);

// The console's part of a word-file step, each named as the call of the
// step's table (file_step.h) that the terminal fills in with it: the
// screen shown before its system calls, whether anything arrived
// meanwhile, and attending to it, which may end the program.
namespace console_file_step {
void show_screen();
bool attention_pending();
void attend();
}  // namespace console_file_step

void WINDOW(int x1, int y1, int x2, int y2);
void CLRSCR();
void GOTOXY(int x, int y);
// Waits for a key without echo. A key without a character gives 0, and its
// second code at the next call, without waiting.
std::uint8_t READKEY();

extern bool CHECKBREAK;  // Ctrl-Break ends the program
extern bool CHECKEOF;    // Ctrl-Z is no end of input on the console

// The screen model, for the renderer's users and for tests.
const Screen& console_screen();

// The types whose values are characters rather than numbers.
template <class T>
inline constexpr bool is_character =
    std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
    std::same_as<T, wchar_t> || std::same_as<T, char8_t> || std::same_as<T, char16_t> || std::same_as<T, char32_t>;

class TextOutput {
 public:
  // One write statement: its items are on the screen when it returns. The
  // terminal gets them, with all else written meanwhile, in one write before
  // the program next waits for a key, makes a word-file system call or ends.
  template <class... Items>
  void write(const Items&... items) {
    begin_statement();
    (put(items), ...);
  }
  template <class... Items>
  void writeln(const Items&... items) {
    write(items..., std::string_view("\r\n"));
  }

 private:
  void begin_statement();
  void put(std::string_view text);
  void put(const char* text) { put(std::string_view(text)); }
  template <std::size_t N>
  void put(const ShortString<N>& text) {
    put(text.view());
  }
  // A character is written as itself, a byte of the PC set: CH shows "1",
  // not "49".
  void put(char c) { put(std::string_view(&c, 1)); }
  void put(unsigned char c) { put(static_cast<char>(c)); }
  // A number is written in decimal, whatever its integer type; no type that
  // could be a character or a truth value is taken for one.
  template <std::integral Number>
  requires(!is_character<Number> && !std::same_as<Number, bool>) void put(Number number) {
    static_assert(std::in_range<long long>(std::numeric_limits<Number>::max()), "too wide to write");
    put_number(static_cast<long long>(number));
  }
  void put_number(long long number);  // the one wide form every number takes
};

class TextInput {
 public:
  // Reads one edited line; `dest` keeps as much of it as it holds.
  template <std::size_t N>
  void readln(ShortString<N>& dest) {
    dest.assign(read_line());
  }
  // Reads one line and drops it.
  void readln() { read_line(); }

 private:
  std::string_view read_line();
};

extern TextOutput OUTPUT;
extern TextInput INPUT;
