#pragma once
// What a word file takes, each named once: the screen's workflows and the
// command-line forms hold words to the same limits.

#include <cstddef>
#include <cstdint>

inline constexpr int kMostEntries = 50;         // words a new word file takes
inline constexpr std::size_t kWordLength = 20;  // characters a word of a new file keeps
inline constexpr std::int64_t kRoom = 200;      // entries a word file is meant to hold
