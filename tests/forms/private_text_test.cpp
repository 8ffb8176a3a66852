// The private text file: where it goes, its name and mode, that it never
// takes over a file already there, that a failure leaves nothing, and that
// only the file made is read back, and only so far.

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
  MadeText made;
  ASSERT_EQ(make_private_text(dir_.string(), "lists/words.dat", "cat\ndog\n", path, made), 0);
  umask(umask_before);
  EXPECT_TRUE(std::regex_match(path, std::regex(dir_.string() + "/words\\.dat-[A-Za-z0-9]{6}\\.txt"))) << path;
  EXPECT_EQ(bytes_of(path), "cat\ndog\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text;
  int errnum = 0;
  EXPECT_EQ(read_private_text(path, made, 8, text, errnum), TextBack::Read);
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
  MadeText made;
  ASSERT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, made, calls), 0);
  EXPECT_EQ(opens_taken, 4);
  EXPECT_EQ(bytes_of(path), "x\n");
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(PrivateText, AFailureLeavesNothing) {
  std::string path;
  MadeText made;
  EXPECT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, made, faulty_calls(EACCES, 1, 0)), EACCES);
  EXPECT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, made, faulty_calls(0, 0, ENOSPC)), ENOSPC);
  EXPECT_EQ(make_private_text((dir_ / "none").string(), "w.dat", "x\n", path, made), ENOENT);
  EXPECT_TRUE(files().empty());
  std::string text;
  int errnum = 0;
  EXPECT_EQ(read_private_text((dir_ / "gone.txt").string(), made, 8, text, errnum), TextBack::Failed);
  EXPECT_EQ(errnum, ENOENT);
}

// What may stand at the text's name when the editor has ended, in a folder
// others may write: only the file made, grown no larger than the bound, is
// read back; anything else is neither read nor waited for.
struct AtTheName {
  const char* name;
  void (*arrange)(const std::filesystem::path& text, const std::filesystem::path& dir);
  TextBack back;
};

void renamed_over(const std::filesystem::path& text, const std::filesystem::path& dir, uid_t owner) {
  put_bytes(dir / "other", "theirs\n");
  ASSERT_EQ(::chown((dir / "other").c_str(), owner, owner), 0);
  std::filesystem::rename(dir / "other", text);
}

const AtTheName kAtTheName[] = {
    {"TheFileMadeWrittenInPlace", [](const auto& text, const auto&) { put_bytes(text, "emu\n"); }, TextBack::Read},
    {"AnotherOfTheUsersRenamedOverIt", [](const auto& text, const auto& dir) { renamed_over(text, dir, ::geteuid()); },
     TextBack::Replaced},
    {"AnotherUsersRenamedOverIt", [](const auto& text, const auto& dir) { renamed_over(text, dir, 65534); },
     TextBack::Replaced},
    {"ALinkToAnotherFile",
     [](const auto& text, const auto& dir) {
       put_bytes(dir / "secret", "secret\n");
       std::filesystem::remove(text);
       std::filesystem::create_symlink(dir / "secret", text);
     },
     TextBack::Replaced},
    {"ALinkToDevZero",
     [](const auto& text, const auto&) {
       std::filesystem::remove(text);
       std::filesystem::create_symlink("/dev/zero", text);
     },
     TextBack::Replaced},
    {"AFifo",
     [](const auto& text, const auto&) {
       std::filesystem::remove(text);
       ASSERT_EQ(::mkfifo(text.c_str(), 0600), 0);
     },
     TextBack::Replaced},
    {"TheFileMadeGrownPastTheBound",
     [](const auto& text, const auto&) { put_bytes(text, std::string(100, 'x') + "\n"); }, TextBack::TooLarge},
};

class TextReadBack : public PrivateText, public testing::WithParamInterface<AtTheName> {};

TEST_P(TextReadBack, OnlyTheFileMadeAndNoMoreThanTheBound) {
  const AtTheName& c = GetParam();
  if (std::string(c.name) == "AnotherUsersRenamedOverIt" && ::geteuid() != 0)
    GTEST_SKIP() << "needs root, to give a file to another user";
  std::string path;
  MadeText made;
  ASSERT_EQ(make_private_text(dir_.string(), "w.dat", "cat\ndog\n", path, made), 0);
  ASSERT_NO_FATAL_FAILURE(c.arrange(path, dir_));
  std::string text = "left";
  int errnum = 0;
  EXPECT_EQ(read_private_text(path, made, 64, text, errnum), c.back);
  EXPECT_EQ(text, c.back == TextBack::Read ? "emu\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReadBack, testing::ValuesIn(kAtTheName),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
