#pragma once
// The program's limits, each named once: the tables, the strings and the
// workflows take them from here.

#include <cstddef>
#include <cstdint>

inline constexpr int kMostEntries = 50;            // words a new word file takes (AR1)
inline constexpr std::size_t kWordLength = 20;     // characters a word of a new file keeps
inline constexpr std::size_t kStringLength = 255;  // a name, a read line, a typed word
inline constexpr std::int64_t kRoom = 200;         // entries a word file is meant to hold
inline constexpr std::int64_t kRowsPerPage = 22;   // eleven double-spaced words, then a pause
