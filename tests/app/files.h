#pragma once
// Small helpers for word files in the session's directory.

#include <fstream>
#include <iterator>
#include <string>

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `count` lines "w1" ... each ended by CR LF.
inline std::string numbered_lines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += 'w' + std::to_string(i) + "\r\n";
  return bytes;
}
