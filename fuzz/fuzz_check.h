#pragma once
// The fuzz targets' one assertion. Unlike assert() it stays in every build;
// a broken property says where, then aborts, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%u\n", file, line);
  std::abort();
}
