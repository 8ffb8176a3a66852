// The fresh folder of a TempDir: POSIX's mkdtemp (its Windows twin beside it).
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "temp_dir.h"

TempDir::TempDir(std::string_view purpose, const std::filesystem::path& parent) {
  std::string pattern = (parent / ("lexvocab-" + std::string(purpose) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = pattern;
}
