// A file read whole, then made anew only while it is as it was read: the
// snapshot names the file and holds its bytes, and create_unchanged looks
// at the file again under the lock, so a change that comes after the read
// (or between the open and the lock) leaves every file as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

const std::string kWords = "cat\r\ndog\r\n";

// What another program does to the file while it is edited.
std::function<void(const std::string& path)> change_meanwhile;
std::string changed_path;

// The lock's call, with the other program's change just before it takes
// the lock: after the open, so that only the look under the lock sees it.
int flock_after_change(int fd, int operation) {
  if ((operation & LOCK_EX) != 0 && change_meanwhile) {
    change_meanwhile(changed_path);
    change_meanwhile = nullptr;
  }
  return posix_file_calls().flock(fd, operation);
}

void append(const std::string& path, const std::string& bytes) {
  const FileCalls& real = posix_file_calls();
  const int fd = real.open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
  if (fd < 0 || real.write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  real.close(fd);
}

struct ChangeCase {
  const char* name;
  std::string before;
  std::function<void(const std::string& path)> change;  // nullptr: none
  bool unchanged;
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

const ChangeCase kCases[] = {
    {"NoChange", kWords, nullptr, true},
    {"AnEmptyFileStillEmpty", "", nullptr, true},
    {"AWordAdded", kWords, [](const std::string& p) { append(p, "emu\r\n"); }, false},
    {"AWordAddedToAnEmptyFile", "", [](const std::string& p) { append(p, "emu\r\n"); }, false},
    {"TheSameSizeOtherBytes", kWords, [](const std::string& p) { put_bytes(p, "dog\r\ncat\r\n"); }, false},
    {"EmptiedByAMake", kWords, [](const std::string& p) { put_bytes(p, ""); }, false},
    {"AnotherFileRenamedOverIt", kWords,
     [](const std::string& p) {
       put_bytes(p + ".new", kWords);
       std::rename((p + ".new").c_str(), p.c_str());
     },
     false},
};

class CreateUnchanged : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override { INOUTRES = 0; }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      found[entry.path().filename().string()] = bytes_of(entry.path());
    return found;
  }
  TempDir dir_;
  const std::string path_ = dir_ / "w.dat";
};

// The files as the other program leaves them, made in a directory of
// their own.
std::map<std::string, std::string> after_change(const ChangeCase& c) {
  TempDir twin;
  put_bytes(twin / "w.dat", c.before);
  if (c.change) c.change(twin / "w.dat");
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(twin.path()))
    found[entry.path().filename().string()] = bytes_of(entry.path());
  return found;
}

// The change comes after the read, either before the create or between
// its open and its lock: both are seen.
TEST_P(CreateUnchanged, WritesOnlyWhileTheFileIsAsItWasRead) {
  const ChangeCase& c = GetParam();
  for (const bool under_the_lock : {false, true}) {
    SCOPED_TRACE(under_the_lock ? "changed under the lock" : "changed before the create");
    std::filesystem::remove(path_ + "~");
    put_bytes(path_, c.before);
    FileCalls calls = posix_file_calls();
    calls.flock = flock_after_change;
    TextFile file(calls);
    file.bind(path_);
    FileSnapshot read;
    file.read_whole(read, SIZE_MAX);
    ASSERT_EQ(INOUTRES, 0);
    EXPECT_EQ(read.bytes, c.before);
    EXPECT_TRUE(read.regular);
    changed_path = path_;
    if (under_the_lock)
      change_meanwhile = c.change;
    else if (c.change)
      c.change(path_);
    const int free_fd = lowest_free_fd();
    const bool created = file.create_unchanged(read);
    EXPECT_EQ(INOUTRES, 0);
    ASSERT_EQ(created, c.unchanged);
    if (created) {
      file.write_line("emu");
      file.close();
      EXPECT_EQ(INOUTRES, 0);
      EXPECT_EQ(bytes_of(path_), "emu\r\n");
      EXPECT_EQ(bytes_of(path_ + "~"), c.before.empty() ? "<missing>" : c.before);
    } else {
      EXPECT_EQ(file.state(), TextFile::State::Closed);
      EXPECT_EQ(lowest_free_fd(), free_fd);
      EXPECT_EQ(files(), after_change(c)) << "every file as the other program left it, and no backup";
    }
  }
}

auto name_of = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, CreateUnchanged, testing::ValuesIn(kCases), name_of);

TEST(ReadWhole, TheBytesAndWhichFile) {
  INOUTRES = 0;
  TempDir dir;
  const std::string bytes =
      "a\rb\nc\x1a"
      "d" +
      std::string(200000, 'x');
  put_bytes(dir / "w.dat", bytes);
  TextFile file;
  file.bind(dir / "w.dat");
  FileSnapshot read;
  const int free_fd = lowest_free_fd();
  file.read_whole(read, SIZE_MAX);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(read.bytes, bytes) << "every byte, past a Ctrl-Z too";
  // The system's identity of a file, as the table gives it (not the
  // Windows C library's, whose inode is always 0).
  FileStatus st{};
  ASSERT_EQ(posix_file_calls().stat((dir / "w.dat").c_str(), &st), 0);
  EXPECT_EQ(read.device, st.st_dev);
  EXPECT_EQ(read.inode, st.st_ino);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(lowest_free_fd(), free_fd);
}

// A device may never end, so it is only named as what it is.
TEST(ReadWhole, NotARegularFile) {
  INOUTRES = 0;
  TextFile file;
  file.bind("/dev/zero");
  FileSnapshot read;
  const int free_fd = lowest_free_fd();
  file.read_whole(read, SIZE_MAX);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_FALSE(read.regular);
  EXPECT_EQ(read.bytes, "");
  EXPECT_EQ(lowest_free_fd(), free_fd);
}

TEST(ReadWhole, RefusedAsAnOpenForReading) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d.dat");
  for (const auto& [name, number] : {std::pair{"none.dat", 2}, std::pair{"d.dat", 5}}) {
    INOUTRES = 0;
    TextFile file;
    file.bind(dir / name);
    FileSnapshot read;
    file.read_whole(read, SIZE_MAX);
    EXPECT_EQ(INOUTRES, number) << name;
    EXPECT_EQ(file.state(), TextFile::State::Closed);
  }
  INOUTRES = 0;
}

// The file is gone when it is to be written: refused as an open for
// appending is, and no file is made.
TEST(CreateUnchangedGone, RefusedAndNothingMade) {
  INOUTRES = 0;
  TempDir dir;
  put_bytes(dir / "w.dat", kWords);
  TextFile file;
  file.bind(dir / "w.dat");
  FileSnapshot read;
  file.read_whole(read, SIZE_MAX);
  std::filesystem::remove(dir / "w.dat");
  EXPECT_TRUE(file.create_unchanged(read));
  EXPECT_EQ(INOUTRES, 2);
  EXPECT_EQ(bytes_of(dir / "w.dat"), "<missing>");
  INOUTRES = 0;
}

}  // namespace
