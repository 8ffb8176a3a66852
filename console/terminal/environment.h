#pragma once
// What the environment says of the terminal before it is touched: whether
// the program can run on it (its character set is the locale's,
// locale_charset.h).

#include <optional>
#include <string_view>

// Why the program cannot run here ("standard input is not a terminal" and
// the like), or nothing when it can. Touches no terminal state.
std::optional<std::string_view> terminal_refusal();
