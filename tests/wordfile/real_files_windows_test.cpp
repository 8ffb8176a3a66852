// The word file over Win32 on real files: a file's identity, the backup
// before an emptying, the lock another lexvocab takes, a copy left by a run
// that has ended, and the numbers Windows' refusals leave.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_snapshot.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

using RealFiles = WordFileTest;

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Another lexvocab (holder_windows.cpp), started and told apart by two
// events: it says when it holds what it was asked to, and goes on when
// told to.
class Holder {
 public:
  Holder(const char* mode, const std::string& file) {
    const std::string tag = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++started_);
    held_name_ = "lexvocab-held-" + tag;
    release_name_ = "lexvocab-release-" + tag;
    held_ = ::CreateEventA(nullptr, TRUE, FALSE, held_name_.c_str());
    release_ = ::CreateEventA(nullptr, TRUE, FALSE, release_name_.c_str());
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program = std::filesystem::path(self).parent_path() / L"holder.exe";
    std::string line = std::string("holder ") + mode + " " + held_name_ + " " + release_name_ + " \"" + file + "\"";
    std::wstring wide_line(line.begin(), line.end());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    started_ok_ = ::CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &start, &process_) != 0;
  }
  ~Holder() {
    if (started_ok_) {
      release();
      ::CloseHandle(process_.hThread);
      ::CloseHandle(process_.hProcess);
    }
    ::CloseHandle(held_);
    ::CloseHandle(release_);
  }
  // Until it holds it, or has ended without.
  bool holds() {
    if (!started_ok_) return false;
    HANDLE either[] = {held_, process_.hProcess};
    return ::WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  // Lets it go on, and gives its exit code once it has ended.
  DWORD release() {
    ::SetEvent(release_);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  DWORD pid() const { return process_.dwProcessId; }

 private:
  static inline int started_ = 0;
  std::string held_name_, release_name_;
  HANDLE held_ = nullptr, release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ok_ = false;
};

// Whether the byte the word file locks is free now, asked from a handle of
// this test's own, as another lexvocab would ask.
bool lock_is_free(const std::string& path) {
  HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;
  const bool free = ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  if (free) ::UnlockFileEx(handle, 0, 1, 0, &at);
  ::CloseHandle(handle);
  return free;
}

TEST_F(RealFiles, AFileIsKnownByItsVolumeAndIndexNotByItsName) {
  put_bytes(path_, "cat\r\n");
  put_bytes(dir_ / "other.dat", "cat\r\n");
  const FileCalls& calls = posix_file_calls();
  FileStatus first{}, again{}, other{};
  ASSERT_EQ(calls.stat(path_.c_str(), &first), 0);
  ASSERT_EQ(calls.stat(path_.c_str(), &again), 0);
  ASSERT_EQ(calls.stat((dir_ / "other.dat").c_str(), &other), 0);
  EXPECT_TRUE(S_ISREG(first.st_mode));
  EXPECT_EQ(first.st_size, 5);
  EXPECT_EQ(first.st_dev, again.st_dev);
  EXPECT_EQ(first.st_ino, again.st_ino);
  EXPECT_EQ(first.st_dev, other.st_dev);
  EXPECT_NE(first.st_ino, other.st_ino) << "two files, the same bytes";

  // A file with the same bytes put in its place after it was read is
  // another file: no create goes on as if it were the one read. The old
  // one lives on under another name, so its index cannot be given again.
  TextFile file;
  file.bind(path_);
  FileSnapshot read;
  file.read_whole(read, 1000);
  ASSERT_EQ(INOUTRES, 0);
  std::filesystem::rename(path_, dir_ / "old.dat");
  put_bytes(path_, "cat\r\n");
  EXPECT_FALSE(file.create_unchanged(read));
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\n");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"old.dat", "other.dat", "w.dat"}));
}

TEST_F(RealFiles, AMakeKeepsTheOldWordsInTheBackupBeforeItEmptiesTheFile) {
  put_bytes(path_, "cat\r\ndog\r\n");
  put_bytes(dir_ / "w.dat~", "older\r\n");
  TextFile file;
  file.bind(path_);
  file.create();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "emu\r\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat~"), "cat\r\ndog\r\n") << "the older backup is replaced";
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"w.dat", "w.dat~"})) << "no copy left";
  EXPECT_EQ(lowest_free_fd(), free_fd_);
}

// Windows refuses to replace a file that another program holds open
// without letting it be deleted: the backup cannot be made, so nothing is
// emptied, and nothing is left.
TEST_F(RealFiles, ABackupThatCannotReplaceTheOlderOneLeavesEveryFileAsItWas) {
  put_bytes(path_, "cat\r\n");
  put_bytes(dir_ / "w.dat~", "older\r\n");
  const std::string backup = dir_ / "w.dat~";
  HANDLE held = ::CreateFileA(backup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TextFile file;
  file.bind(path_);
  file.create();
  ::CloseHandle(held);
  EXPECT_EQ(INOUTRES, 5);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(bytes_of(path_), "cat\r\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat~"), "older\r\n");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"w.dat", "w.dat~"}));
  EXPECT_NE(failure_reason_line().find("cannot keep a backup of"), std::string::npos) << failure_reason_line();
  EXPECT_EQ(lowest_free_fd(), free_fd_);
}

// Another lexvocab that has written to the file holds its lock, on a byte
// past the end, until it closes it; then a Make backs up all its lines.
TEST_F(RealFiles, AnotherLexvocabsLockIsHeldToItsCloseAndTheBackupHasAllItsLines) {
  put_bytes(path_, "");
  {
    Holder other("hold", path_);
    ASSERT_TRUE(other.holds());
    EXPECT_FALSE(lock_is_free(path_)) << "the other's lock";
    EXPECT_EQ(bytes_of(path_), "cat\r\ndog\r\n") << "read beside the lock";
    EXPECT_EQ(other.release(), 0u);
  }
  EXPECT_TRUE(lock_is_free(path_)) << "given back at the close";
  TextFile file;
  file.bind(path_);
  file.create();
  file.write_line("gnu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir_ / "w.dat~"), "cat\r\ndog\r\nemu\r\n");
  EXPECT_EQ(bytes_of(path_), "gnu\r\n");
}

// A copy left under its temporary name by a run that has ended is taken
// away by the next backup; one of a run still going stays.
TEST_F(RealFiles, ACopyLeftByARunThatHasEndedGoesWithTheNextBackup) {
  put_bytes(path_, "cat\r\n");
  Holder ended("run", "");
  ASSERT_TRUE(ended.holds());
  const std::string ended_copy = "w.dat~." + std::to_string(ended.pid()) + "-0";
  Holder running("run", "");
  ASSERT_TRUE(running.holds());
  const std::string running_copy = "w.dat~." + std::to_string(running.pid()) + "-0";
  put_bytes(dir_ / ended_copy, "cat\r\n");
  put_bytes(dir_ / running_copy, "cat\r\n");
  EXPECT_EQ(ended.release(), 0u);  // its handle is held: its number is given to no other
  TextFile file;
  file.bind(path_);
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"w.dat", "w.dat~", running_copy}));
}

// The typed PC characters go to Windows as their Unicode, whatever the
// console's code page: "caf\x82" is café.
TEST_F(RealFiles, ANameIsGivenToWindowsInUnicode) {
  TextFile file;
  file.bind(dir_ / "caf\x82.dat");
  file.create();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(dir_.path() / L"caf\u00e9.dat"), "emu\r\n");
  file.use_utf8_names(false);
  file.bind(dir_ / "caf\x82.dat");
  file.open_read();
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"emu"});
  file.close();
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(RealFiles, WindowsRefusalsLeaveThePcsNumbers) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ / "sub.dat"));
  put_bytes(dir_ / "plain", "x");
  struct Case {
    std::string name;
    std::uint16_t number;
  };
  const Case cases[] = {
      {dir_ / "none.dat", 2},
      {dir_ / "nodir/w.dat", 3},
      {dir_.path().string() + "\\nodir\\w.dat", 3},  // Windows' own separator
      {dir_ / "plain/w.dat", 3},
      {dir_ / "sub.dat", 5},
  };
  for (const Case& c : cases) {
    TextFile file;
    file.bind(c.name);
    INOUTRES = 0;
    file.open_read();
    EXPECT_EQ(INOUTRES, c.number) << c.name;
  }
}

}  // namespace
