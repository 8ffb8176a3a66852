// The rule of shared folders on its own, and the walk's own edges: as many
// links as the kernel follows, and one more.

#include "name_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "error_numbers.h"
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

}  // namespace
