#pragma once
// How long an end-to-end test waits for any state it asks for before it
// fails: far beyond what any step takes, even on one busy core.

#include <chrono>

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds kE2eTimeout = 5s;
