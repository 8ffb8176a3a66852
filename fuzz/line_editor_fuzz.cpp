// Arbitrary keys into the line editor, line after line as the console reads
// them. The echo is played on a model of one screen row: the cursor must
// never go left of where the line began, and after each key the row must show
// exactly the text with blanks beyond it. Each key's effect on the text is
// checked against what the key means.
//
// Input layout: a length and that many bytes of a first previous line, then
// pairs of (kind, code) bytes; kind % 8 == 0 is a key without a character,
// 1 is Ctrl-Break, anything else a character.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "line_editor.h"

namespace {

struct Row {
  std::string cells;
  std::size_t cursor = 0;

  // Plays the echo; returns true if it ended with a line end.
  bool play(const std::string& echo) {
    for (std::size_t i = 0; i < echo.size(); ++i) {
      const char c = echo[i];
      if (c == '\b') {
        check(cursor > 0);
        --cursor;
      } else if (c == '\r') {
        check(i + 2 == echo.size() && echo[i + 1] == '\n');
        return true;
      } else {
        check(static_cast<unsigned char>(c) >= 32);
        if (cursor == cells.size()) cells += ' ';
        cells[cursor++] = c;
      }
    }
    return false;
  }

  bool shows(std::string_view text) const {
    if (cursor != text.size() || cells.compare(0, cursor, text) != 0) return false;
    return cells.find_first_not_of(' ', cursor) == std::string::npos;
  }
};

// What the previous line can give back, as the editor keeps it.
std::string_view recallable(const std::string& previous) {
  return std::string_view(previous).substr(0, LineEditor::kMaxLength);
}

// `text` is `head` followed by `tail`; compared in place, with no string built.
bool joined(std::string_view text, std::string_view head, std::string_view tail) {
  return text.size() == head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t at = 1;
  const std::size_t first_length = std::min<std::size_t>(data[0], size - 1);
  // A line the editor made holds only text, so the first previous line does too.
  std::string previous;
  for (std::size_t i = 0; i < first_length; ++i) {
    const std::uint8_t c = data[at + i];
    previous += static_cast<char>(c < 32 ? c + 32 : c);
  }
  at += first_length;

  LineEditor editor(previous);
  std::string_view old = recallable(previous);
  Row row;
  // Kept from key to key (and input to input), so each only reuses its room.
  static std::string echo, before;
  for (; at + 1 < size; at += 2) {
    Key key = Key::character(data[at + 1]);
    if (data[at] % 8 == 0) key = Key::extended(data[at + 1]);
    if (data[at] % 8 == 1) key = Key::ctrl_break();

    before.assign(editor.text());
    echo.clear();
    const bool done = editor.take(key, echo);
    const std::string_view after = editor.text();
    check(after.size() <= LineEditor::kMaxLength);
    const bool line_end = row.play(echo);
    check(done == line_end);

    if (key.kind != Key::Kind::Char) {
      check(echo.empty() && after == before && !done);
      continue;
    }
    switch (key.code) {
      case 13:
        check(done && after == before);
        break;
      case 8:
      case 19:
        check(after == std::string_view(before).substr(0, before.empty() ? 0 : before.size() - 1));
        break;
      case 27:
      case 1:
        check(after.empty());
        break;
      case 4:
        check(joined(after, before, before.size() < old.size() ? old.substr(before.size(), 1) : ""));
        break;
      case 6:
        check(joined(after, before, before.size() < old.size() ? old.substr(before.size()) : ""));
        break;
      default:
        if (key.code < 32 || before.size() == LineEditor::kMaxLength) {
          check(echo.empty() && after == before);
        } else {
          const char typed = static_cast<char>(key.code);
          check(joined(after, before, std::string_view(&typed, 1)));
        }
    }
    if (done) {
      // The next line starts on a fresh row, with this one to recall.
      previous = after;
      old = recallable(previous);
      editor = LineEditor(previous);
      row.cells.clear();
      row.cursor = 0;
    } else {
      check(row.shows(after));
    }
  }
  return 0;
}
