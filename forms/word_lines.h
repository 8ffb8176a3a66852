#pragma once
// The words that standard input gives: one a line.

#include <string>
#include <string_view>
#include <vector>

// The lines of `input`, each ended by LF or CR LF; the last line end may be
// missing. An empty line is an empty word; no input gives no words.
std::vector<std::string_view> lines_of(std::string_view input);

// All of standard input, or nothing (with errno set) when it cannot be read.
bool read_standard_input(std::string& into);
