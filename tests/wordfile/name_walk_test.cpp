// The rule of shared folders on its own, and the walk's own edges: as many
// links as the kernel follows, and one more; links whose texts together
// pass PATH_MAX; a link to the root; the kernel's own links in /proc; and
// the number of a refused create, each checked against what the kernel
// itself opens.

#include "name_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "error_numbers.h"
#include "linux_proc.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

constexpr uid_t kYou = 1000;
constexpr uid_t kFolderOwner = 2000;
constexpr uid_t kOther = 3000;

struct RuleCase {
  const char* name;
  mode_t folder_mode;
  uid_t link_owner;
  bool followed;
  friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

const RuleCase kRules[] = {
    // Sticky and writable by all: the shared folder.
    {"SharedYours", 01777, kYou, true},
    {"SharedTheFolderOwners", 01777, kFolderOwner, true},
    {"SharedAnothers", 01777, kOther, false},
    {"SharedOnlyByItsOtherBitsAnothers", 01002, kOther, false},
    // Either alone shares nothing.
    {"StickyNotWritableByAllAnothers", 01775, kOther, true},
    {"WritableByAllNotStickyAnothers", 0777, kOther, true},
    {"NeitherAnothers", 0755, kOther, true},
    {"NeitherYours", 0755, kYou, true},
};

class LinkRule : public testing::TestWithParam<RuleCase> {};

TEST_P(LinkRule, FollowsOnlyWhatTheSharedFolderAllows) {
  const RuleCase& c = GetParam();
  struct stat folder {};
  folder.st_mode = S_IFDIR | c.folder_mode;
  folder.st_uid = kFolderOwner;
  EXPECT_EQ(may_follow_link(folder, c.link_owner, kYou), c.followed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkRule, testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of `count` links l1 -> l2 -> ... -> w.dat in `dir`.
void chain_of(const TempDir& dir, int count) {
  put_bytes(dir / "w.dat", "cat\r\n");
  // Names built up in steps: g++ 12 at -O2 warns wrongly of overlapping
  // copies in "l" + a temporary string.
  const auto link_name = [](int i) {
    std::string name = "l";
    name += std::to_string(i);
    return name;
  };
  for (int i = 1; i <= count; ++i) {
    const std::string target = i == count ? "w.dat" : link_name(i + 1);
    ASSERT_EQ(::symlink(target.c_str(), (dir / link_name(i)).c_str()), 0);
  }
}

TEST(NameWalk, FollowsFortyLinksAndRefusesTheFortyFirst) {
  for (const int count : {40, 41}) {
    SCOPED_TRACE(count);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(chain_of(dir, count));
    INOUTRES = 0;
    TextFile file;
    file.bind(dir / "l1");
    file.open_read();
    if (count == 40) {
      ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
      EXPECT_EQ(lines_of(file), std::vector<std::string>{"cat"});
      file.close();
    } else {
      EXPECT_EQ(INOUTRES, kNoSuchPath);
      EXPECT_EQ(failure_reason_line(),
                "lexvocab: cannot open '" + (dir / "l1") + "' for reading: Too many levels of symbolic links\n");
    }
  }
}

// Links whose texts, each shorter than PATH_MAX, make more than PATH_MAX
// together while the walk is in them: l1 names l2 and then a long way on,
// and l2 is a long way itself. The kernel opens it; so must the walk, and
// Make's backup goes beside the file it reaches.
TEST(NameWalk, FollowsLinksWhoseTextsTogetherPassPathMax) {
  TempDir dir;
  put_bytes(dir / "w.dat", "cat\r\n");
  std::string long_way;
  for (int i = 0; i < 1500; ++i) long_way += "./";
  const std::string l1 = "l2/" + long_way + "w.dat";
  const std::string l2 = long_way + ".";
  ASSERT_LT(l1.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_GT(l1.size() + l2.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_EQ(::symlink(l1.c_str(), (dir / "l1").c_str()), 0);
  ASSERT_EQ(::symlink(l2.c_str(), (dir / "l2").c_str()), 0);
  const int kernels = ::open((dir / "l1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kernels, 0) << "the kernel itself refuses it: " << std::strerror(errno);
  ::close(kernels);

  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "l1");
  file.open_read();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"cat"});
  file.close();
  file.create();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  file.write_line("emu");
  file.close();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(bytes_of(dir / "w.dat"), "emu\r\n");
  EXPECT_EQ(bytes_of(dir / "w.dat~"), "cat\r\n");
}

// What a folder gives as a word file, by whatever name reaches it: 5, for
// each request, and no file made.
struct FolderName {
  const char* name;
  std::function<void(const TempDir&)> arrange;  // x.dat in it
};

const FolderName kFolderNames[] = {
    {"AFolder", [](const TempDir& d) { std::filesystem::create_directory(d / "x.dat"); }},
    {"ALinkToTheRoot", [](const TempDir& d) { std::filesystem::create_symlink("/", d / "x.dat"); }},
    {"ALinkToTheRootBySlashes", [](const TempDir& d) { std::filesystem::create_symlink("///", d / "x.dat"); }},
    {"ALinkToAFolderWithASlash",
     [](const TempDir& d) {
       std::filesystem::create_directory(d / "sub");
       std::filesystem::create_symlink("sub/", d / "x.dat");
     }},
};

struct FolderRequest {
  const char* name;
  void (*open)(TextFile&);
};

const FolderRequest kFolderRequests[] = {
    {"Make", [](TextFile& f) { f.create(); }},
    {"Add", [](TextFile& f) { f.open_append(); }},
    {"Display", [](TextFile& f) { f.open_read(); }},
};

struct FolderCase {
  const FolderName* folder;
  const FolderRequest* request;
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.folder->name << " by " << c.request->name; }
};

std::vector<FolderCase> folder_cases() {
  std::vector<FolderCase> cases;
  for (const FolderName& folder : kFolderNames)
    for (const FolderRequest& request : kFolderRequests) cases.push_back({&folder, &request});
  return cases;
}

class NameOfAFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(NameOfAFolder, IsAccessDenied) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(GetParam().folder->arrange(dir));
  const auto before = tree_of(dir.path());
  INOUTRES = 0;
  TextFile file;
  file.bind(dir / "x.dat");
  GetParam().request->open(file);
  EXPECT_EQ(INOUTRES, kAccessDenied) << failure_reason_line();
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(tree_of(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameOfAFolder, testing::ValuesIn(folder_cases()), [](const auto& info) {
  return std::string(info.param.folder->name) + "_" + info.param.request->name;
});

#if LEXVOCAB_LINUX
// /proc/self/fd/N stands for the open file itself, whatever its text says:
// here a file that was removed while it was open, whose text names it with
// " (deleted)" added, beside another file of exactly that name. The walk
// must reach the open file, as the kernel's open does, or refuse; never the
// other file.
class KernelsLink : public testing::Test {
 protected:
  void SetUp() override {
    put_bytes(dir_ / "w.dat", "real\r\n");
    put_bytes(dir_ / "w.dat (deleted)", "impostor\r\n");
    held_ = ::open((dir_ / "w.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_, 0);
    ASSERT_EQ(::unlink((dir_ / "w.dat").c_str()), 0);
    name_ = proc_path("self/fd/" + std::to_string(held_));
    INOUTRES = 0;
  }
  void TearDown() override { ::close(held_); }
  std::string held_bytes() const {
    std::string bytes(256, '\0');
    const ssize_t got = ::pread(held_, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

  TempDir dir_;
  int held_ = -1;
  std::string name_;
};

TEST_F(KernelsLink, DisplayReadsTheOpenFile) {
  TextFile file;
  file.bind(name_);
  file.open_read();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"real"});
  file.close();
}

TEST_F(KernelsLink, AddWritesToTheOpenFile) {
  TextFile file;
  file.bind(name_);
  file.open_append();
  file.write_line("new");
  file.close();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(held_bytes(), "real\r\nnew\r\n");
  EXPECT_EQ(bytes_of(dir_ / "w.dat (deleted)"), "impostor\r\n");
}

// The backup's folder cannot be reached through such a link: the name its
// text gives holds another file, so Make is refused and nothing changes.
TEST_F(KernelsLink, MakeOfARemovedFileIsRefusedAndTouchesNoOtherFile) {
  const auto before = tree_of(dir_.path());
  TextFile file;
  file.bind(name_);
  file.create();
  EXPECT_NE(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(held_bytes(), "real\r\n");
  EXPECT_EQ(tree_of(dir_.path()), before);
}

// A pipe's link has no path for a text at all.
TEST(NameWalk, AKernelsLinkToAPipeReadsThePipe) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], "cat\r\n", 5), 5);
  ::close(ends[1]);
  INOUTRES = 0;
  TextFile file;
  file.bind(proc_path("self/fd/" + std::to_string(ends[0])));
  file.open_read();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"cat"});
  file.close();
  ::close(ends[0]);
}
#endif

// A create the folder refuses gives the create's own errno, not that of a
// look at the name made after it.
TEST(NameWalk, ARefusedCreateGivesTheCreatesOwnNumber) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the request as nobody";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const auto outcome = create_in_child(dir / "a.dat", nullptr, [] {
    constexpr uid_t kNobody = 65534;
    return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
  });
  ASSERT_TRUE(outcome);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(outcome->inoutres, kAccessDenied);
  EXPECT_EQ(std::string(outcome->reason), "lexvocab: cannot create '" + (dir / "a.dat") + "': Permission denied\n");
}

}  // namespace
