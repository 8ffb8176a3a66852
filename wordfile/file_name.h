#pragma once
// The spelling of a bound name that the file system gets.

#include <cstddef>
#include <span>
#include <string_view>

// A bound name keeps at most this many characters; the rest is cut.
inline constexpr std::size_t kBoundNameLength = 79;

// The longest spelling of a name of `length` characters: every character of
// the PC set has its Unicode counterpart below U+10000, so at most 3 bytes.
constexpr std::size_t longest_file_system_name(std::size_t length) { return length * 3; }

// The longest spelling of a bound name the file system gets (UTF-8).
inline constexpr std::size_t kBoundPathLength = longest_file_system_name(kBoundNameLength);

// Writes the file-system spelling of `name` (PC characters) to `out` and
// gives its length. With `utf8`, each character above 127 becomes the UTF-8
// of its Unicode counterpart, so a UTF-8 shell shows and types it; ASCII and
// the control codes stay as they are. Without, every byte stays as it is.
// `out` must hold longest_file_system_name(name.size()) bytes.
std::size_t file_system_name(std::string_view name, bool utf8, std::span<char> out);
