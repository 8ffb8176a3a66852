#pragma once
// A tmpfs of a few kilobytes mounted on a fresh directory, for the faults a
// full disk makes. Mounting needs root (or CAP_SYS_ADMIN); where it is not
// allowed, `mounted()` is false and `why_not()` says why, so a test can
// skip with a clear message.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "temp_dir.h"

class SmallFileSystem {
 public:
  // `bytes` is the size the tmpfs takes; it rounds up to whole pages.
  explicit SmallFileSystem(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("lexvocab-test", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "; needs root)";
    }
  }
  // The folder goes after the file system is unmounted from it.
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempDir folder_{"smallfs"};
  bool mounted_ = false;
  std::string why_not_;
};
