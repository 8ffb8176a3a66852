#pragma once
// The program's limits, each named once: the tables, the strings and the
// workflows take them from here, a word file's own from word_limits.h and
// a string's length from short_string.h.

#include <cstdint>

#include "short_string.h"
#include "word_limits.h"

inline constexpr std::int64_t kRowsPerPage = 22;  // eleven double-spaced words, then a pause
