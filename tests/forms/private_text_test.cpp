// The private text file: where it goes, its name and mode, that it never
// takes over a file already there, and that a failure leaves nothing.

#include "private_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "whole_files.h"

namespace {

class PrivateText : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/lexvocab-text-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  std::filesystem::path dir_;
};

TEST_F(PrivateText, TheDirectory) {
  EXPECT_EQ(temporary_directory("/var/tmp"), "/var/tmp");
  EXPECT_EQ(temporary_directory(""), "/tmp");
  EXPECT_EQ(temporary_directory(nullptr), "/tmp");
}

TEST_F(PrivateText, NamedAfterTheWordFileForTheUserAlone) {
  const mode_t umask_before = umask(0);  // the mode is the program's own, not the umask's
  std::string path;
  ASSERT_EQ(make_private_text(dir_.string(), "lists/words.dat", "cat\ndog\n", path), 0);
  umask(umask_before);
  EXPECT_TRUE(std::regex_match(path, std::regex(dir_.string() + "/words\\.dat-[A-Za-z0-9]{6}\\.txt"))) << path;
  EXPECT_EQ(bytes_of(path), "cat\ndog\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text;
  EXPECT_EQ(read_private_text(path, text), 0);
  EXPECT_EQ(text, "cat\ndog\n");
}

// The calls that a test makes fail, one kind at a time.
int open_errno = 0;
int opens_taken = 0;
int opens_to_refuse = 0;
int write_errno = 0;
int open_taken(const char* path, int flags, mode_t mode) {
  if (opens_taken++ < opens_to_refuse) {
    errno = open_errno;
    return -1;
  }
  return ::open(path, flags, mode);
}
ssize_t write_refused(int fd, const void* buf, size_t count) {
  if (write_errno == 0) return ::write(fd, buf, count);
  errno = write_errno;
  return -1;
}

FileCalls faulty_calls(int open_err, int refused_opens, int write_err) {
  open_errno = open_err;
  opens_taken = 0;
  opens_to_refuse = refused_opens;
  write_errno = write_err;
  FileCalls calls = posix_file_calls();
  calls.open = open_taken;
  calls.write = write_refused;
  return calls;
}

// A name already taken is passed over for another: nothing already there
// is ever opened.
TEST_F(PrivateText, ANameTakenIsPassedOver) {
  const FileCalls calls = faulty_calls(EEXIST, 3, 0);
  std::string path;
  ASSERT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, calls), 0);
  EXPECT_EQ(opens_taken, 4);
  EXPECT_EQ(bytes_of(path), "x\n");
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(PrivateText, AFailureLeavesNothing) {
  std::string path;
  EXPECT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, faulty_calls(EACCES, 1, 0)), EACCES);
  EXPECT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, faulty_calls(0, 0, ENOSPC)), ENOSPC);
  EXPECT_EQ(make_private_text((dir_ / "none").string(), "w.dat", "x\n", path), ENOENT);
  EXPECT_TRUE(files().empty());
  std::string text;
  EXPECT_EQ(read_private_text((dir_ / "gone.txt").string(), text), ENOENT);
}

}  // namespace
