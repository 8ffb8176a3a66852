#include "console.h"

#include <array>
#include <optional>
#include <string>

#include "line_editor.h"
#include "runtime.h"

bool CHECKBREAK = true;
bool CHECKEOF = false;
TextOutput OUTPUT;
TextInput INPUT;

namespace {

// The single console state.
struct Console {
  ConsoleDevice* device = nullptr;
  Screen screen;
  KeyQueue keys;
  std::optional<std::uint8_t> second_code;  // READKEY's half-delivered key
  std::array<char, LineEditor::kMaxLength> last_line{};
  std::size_t last_line_length = 0;
  bool closed = false;
  // The device gave up a write for a Ctrl-Break (break_pending): acted on
  // as soon as the device returns.
  bool break_stopped_output = false;
};
Console console;

void write_codes(std::string_view codes) {
  for (const char c : codes) {
    // A bell sounds after what was written before it, in the same write.
    if (c == '\a' && console.screen.take_changed()) console.device->stage(console.screen);
    console.screen.put(static_cast<std::uint8_t>(c));
  }
}

[[noreturn]] void act_on_break();

// A Ctrl-Break that made the device give up its write is acted on once the
// device has returned, where the console's step stands.
void act_on_break_that_stopped_output() {
  if (console.break_stopped_output) act_on_break();
}

// What was written since the terminal last got the screen goes to it in one
// write; an unchanged screen costs nothing at all.
bool show_changes() {
  if (!console.screen.take_changed()) return false;
  console.device->show(console.screen);
  act_on_break_that_stopped_output();
  return true;
}

// Ctrl-Break: typeahead is dropped, ^C and a line end shown, exit code 255.
void act_on_break() {
  console.break_stopped_output = false;
  console.keys.clear();
  console.second_code.reset();
  console.device->discard_input();
  constexpr std::string_view kEcho = "^C\r\n";
  write_codes(kEcho);
  console.device->show_break_echo(kEcho);
  show_changes();
  program_end(255);
}

void check_break() {
  if (CHECKBREAK && console.keys.holds_break()) act_on_break();
}

// Keys that have arrived are collected at every key read and whenever the
// screen goes to the terminal before a word-file step, so a Ctrl-Break
// typed while the program is busy is seen within one block of the file.
void collect_arrived_keys() {
  console.device->collect_keys(console.keys, false);
  act_on_break_that_stopped_output();
}

// The device's question while its write waits on a terminal that has
// stopped taking output: the keys that arrived meanwhile are collected, and
// a Ctrl-Break among them that the console acts on gives the write up.
bool break_pending() {
  if (console.device == nullptr || console.closed) return false;
  console.device->collect_keys(console.keys, false);
  console.break_stopped_output = CHECKBREAK && console.keys.holds_break();
  return console.break_stopped_output;
}

Key next_key() {
  collect_arrived_keys();
  check_break();
  if (console.keys.empty()) {
    show_changes();  // all that was written, the echo too, is seen before the wait
    console.device->collect_keys(console.keys, true);
    check_break();
  }
  return *console.keys.pop();
}

}  // namespace

void ASSIGNCRT(ConsoleDevice& device) {
  console.device = &device;
  console.screen = Screen{};
  console.keys.clear();
  console.second_code.reset();
  console.last_line_length = 0;
  console.closed = false;
  console.break_stopped_output = false;
}

ConsoleQuestions console_questions() { return {break_pending}; }

void close_console() {
  if (console.closed || console.device == nullptr) return;
  console.closed = true;
  show_changes();
  console.device->restore();
}

void write_outside_console(std::string_view text) {
  if (console.device != nullptr) console.device->write_after_restore(text);
}

void WINDOW(int x1, int y1, int x2, int y2) { console.screen.window(x1, y1, x2, y2); }
void CLRSCR() { console.screen.clrscr(); }
void GOTOXY(int x, int y) { console.screen.gotoxy(x, y); }

std::uint8_t READKEY() {
  if (console.second_code) {
    collect_arrived_keys();
    check_break();
    const std::uint8_t code = *console.second_code;
    console.second_code.reset();
    return code;
  }
  for (;;) {
    const Key key = next_key();
    if (key.kind == Key::Kind::Char) return key.code;
    if (key.kind == Key::Kind::Extended) {
      console.second_code = key.code;
      return 0;
    }
  }
}

void console_file_step::show_screen() {
  if (console.device == nullptr || console.closed) return;
  console.device->watch_during_file_step();
  if (show_changes()) collect_arrived_keys();
}

bool console_file_step::attention_pending() { return console.device != nullptr && console.device->attention_pending(); }

// Something arrived while a step waited or ran on: keys are collected (the
// device learns of signals as it collects them) and a Ctrl-Break acted on,
// as at a step of the console's own. Once the end has begun, only a signal
// that ends the program counts, and the device acts on that itself.
void console_file_step::attend() {
  if (console.device == nullptr || console.closed) return;
  collect_arrived_keys();
  check_break();
  if (!console.closed) console.device->watch_during_file_step();
}

const Screen& console_screen() { return console.screen; }

// Only the keys collected already are looked at: a write makes no system call.
void TextOutput::begin_statement() { check_break(); }

void TextOutput::put(std::string_view text) { write_codes(text); }

void TextOutput::put_number(long long number) { put(std::to_string(number)); }

std::string_view TextInput::read_line() {
  console.second_code.reset();  // a half-taken key is dropped, not typed
  LineEditor editor({console.last_line.data(), console.last_line_length});
  std::string echo;
  for (;;) {
    const Key key = next_key();
    echo.clear();
    const bool done = editor.take(key, echo);
    write_codes(echo);
    if (done) break;
  }
  const std::string_view text = editor.text();
  std::copy(text.begin(), text.end(), console.last_line.begin());
  console.last_line_length = text.size();
  return {console.last_line.data(), console.last_line_length};
}
