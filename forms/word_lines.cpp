/*
 * Text is cut into lines that are views of the caller's bytes, which must outlive them, and
 * standard input is appended to a string block by block.
 */
#include "word_lines.h"

#include <unistd.h>

#include "interrupted_calls.h"

std::vector<std::string_view> lines_of(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    // A CR goes only with its LF: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return lines;
}

bool read_standard_input(std::string& into) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = until_not_interrupted([&] { return read(STDIN_FILENO, chunk, sizeof chunk); });
    if (got == 0) return true;
    if (got < 0) return false;
    into.append(chunk, static_cast<std::size_t>(got));
  }
}
