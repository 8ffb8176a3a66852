#pragma once
// Small helpers for word files in the session's directory.

#include <string>

#include "whole_files.h"

// `count` lines "w1" ... each ended by CR LF.
inline std::string numbered_lines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += 'w' + std::to_string(i) + "\r\n";
  return bytes;
}
