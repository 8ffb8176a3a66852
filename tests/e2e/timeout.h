#pragma once
// How long an end-to-end test waits for any state it asks for before it
// fails: far beyond what any step takes, even on one busy core (whole tests
// of several steps, strace's attach among them, have taken 4 s under the
// sanitizer with fifteen of them sharing one loaded core). Only a failing
// test waits it out.

#include <chrono>

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds kE2eTimeout = 20s;
