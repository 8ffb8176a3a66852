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
#include <map>
#include <ostream>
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

// What another program has put at a name the program is about to take,
// just before the open: the kernel is asked to make the file at that very
// name, refuses, and the name is passed over for another. Nothing already
// there is opened or written through.
struct Taken {
  const char* name;
  void (*place)(const std::filesystem::path& at, const std::filesystem::path& target);
  bool link;        // else a file holding "theirs"
  bool needs_root;  // to give it to another user
  friend void PrintTo(const Taken& t, std::ostream* os) { *os << t.name; }
};

const Taken kTaken[] = {
    {"AFile", [](const auto& at, const auto&) { put_bytes(at, "theirs\n"); }, false, false},
    {"ALinkToAFile", [](const auto& at, const auto& target) { std::filesystem::create_symlink(target, at); }, true,
     false},
    {"AnotherUsersLinkToAFile",
     [](const auto& at, const auto& target) {
       std::filesystem::create_symlink(target, at);
       ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
     },
     true, true},
};

// The first `names_to_take` opens find their name taken by `place_at_name`.
const Taken* place_at_name = nullptr;
std::filesystem::path placed_target;
int names_to_take = 0;
std::vector<std::string> taken_names;
int open_at_a_taken_name(const char* path, int flags, mode_t mode) {
  ++opens_taken;
  if (names_to_take > 0) {
    --names_to_take;
    place_at_name->place(path, placed_target);
    taken_names.emplace_back(path);
  }
  return ::open(path, flags, mode);
}

class TakenName : public PrivateText, public testing::WithParamInterface<Taken> {};

TEST_P(TakenName, ANameTakenIsPassedOver) {
  const Taken& t = GetParam();
  if (t.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  placed_target = dir_ / "target";
  put_bytes(placed_target, "target\n");
  place_at_name = &t;
  names_to_take = 3;
  taken_names.clear();
  opens_taken = 0;
  FileCalls calls = posix_file_calls();
  calls.open = open_at_a_taken_name;
  std::string path;
  MadeText made;
  ASSERT_EQ(make_private_text(dir_.string(), "w.dat", "x\n", path, made, calls), 0);
  ASSERT_FALSE(HasFatalFailure());
  // Each taken name as it was placed, the file a link leads to untouched,
  // and the text at a name of its own.
  std::map<std::string, std::string> expected{{"target", "target\n"}};
  for (const std::string& name : taken_names)
    expected[std::filesystem::path(name).filename()] = t.link ? "-> " + placed_target.string() : "theirs\n";
  expected[std::filesystem::path(path).filename()] = "x\n";
  EXPECT_EQ(tree_of(dir_), expected);
  EXPECT_EQ(taken_names.size(), 3u);
  EXPECT_EQ(opens_taken, 4);
}

INSTANTIATE_TEST_SUITE_P(Things, TakenName, testing::ValuesIn(kTaken),
                         [](const auto& info) { return std::string(info.param.name); });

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
