#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

// Windows has no mkdtemp: the name is the process and a count, made with
// CreateDirectoryW, which refuses a name that is there already.
TempDir::TempDir(std::string_view purpose, const std::filesystem::path& parent) {
  static std::atomic<unsigned> made{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name =
        parent / ("lexvocab-" + std::string(purpose) + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(made++));
    if (::CreateDirectoryW(name.c_str(), nullptr)) {
      path_ = name;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryW: no fresh folder in " + parent.string());
}
