#include "temp_dir.h"

// Its fresh folder is made in fresh_folder.cpp (fresh_folder_windows.cpp).
TempDir::TempDir(std::string_view purpose) : TempDir(purpose, std::filesystem::temp_directory_path()) {}

TempDir::~TempDir() { remove_everything(path_); }

void remove_everything(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const auto open_up = [&ignored](const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  };
  // symlink_status does not follow a link, so a link to a folder is itself removed and its target
  // keeps its permissions.
  if (fs::is_directory(fs::symlink_status(path, ignored))) {
    open_up(path);
    // Each folder is opened up before the walk goes into it.
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) open_up(it->path());
    ignored.clear();
  }
  fs::remove_all(path, ignored);
}
