#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the value goes, whatever the tests made inside it (read-only
// folders included). Its name comes from mkdtemp, never from a test's name,
// so a parameterised test's '/' cannot nest it.

#include <filesystem>
#include <string>
#include <string_view>

class TempDir {
 public:
  // `purpose` goes into the name, for anyone who finds one left by a crash.
  explicit TempDir(std::string_view purpose = "test");
  // In `parent` instead (a benchmark's folder on the disk it measures).
  TempDir(std::string_view purpose, const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // With '/' between the parts on every system, as a user may write it,
  // and `name`'s bytes as they are (a path would take them in Windows'
  // code page, and give them back in UTF-8).
  std::string operator/(std::string_view name) const { return path_.generic_string() + "/" + std::string(name); }

 private:
  std::filesystem::path path_;
};

// Removes `path` and everything under it, first giving its owner the right
// to enter and change every folder; never throws.
void remove_everything(const std::filesystem::path& path);
