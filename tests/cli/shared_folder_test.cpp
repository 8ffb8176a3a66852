// --make and --add run in a shared folder (sticky and writable by all, as
// /tmp is) where another user has put a link named like the word file: the
// link is not followed, for root and for an ordinary user alike, whatever
// the kernel's fs.protected_symlinks says. The form ends with 5 and a reason
// line, and every file is as it was: no file made through a dangling link,
// nothing emptied or backed up.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "run_lexvocab.h"
#include "whole_files.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kAnotherUser = 65533;

struct SharedCase {
  const char* name;
  std::vector<std::string> args;
  bool dangling;   // the link leads to a name not yet made
  bool as_nobody;  // the user who runs it; else root
  const char* request;
  friend void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }
};

const SharedCase kCases[] = {
    {"MakeByRoot", {"--make", "x", "new"}, false, false, "create 'x.dat'"},
    {"AddByRoot", {"--add", "x", "new"}, false, false, "open 'x.dat' for appending"},
    {"MakeThroughADanglingLinkByRoot", {"--make", "x", "new"}, true, false, "create 'x.dat'"},
    {"AddThroughADanglingLinkByRoot", {"--add", "x", "new"}, true, false, "open 'x.dat' for appending"},
    {"MakeByAnOrdinaryUser", {"--make", "x", "new"}, false, true, "create 'x.dat'"},
    {"AddByAnOrdinaryUser", {"--add", "x", "new"}, false, true, "open 'x.dat' for appending"},
};

class CliSharedFolder : public testing::TestWithParam<SharedCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user (lchown)";
    char templ[] = "/tmp/lexvocab-cli-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_P(CliSharedFolder, AnotherUsersLinkIsNotFollowed) {
  const SharedCase& c = GetParam();
  const std::filesystem::path shared = dir_ / "shared";
  const std::filesystem::path own = dir_ / "own";
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  put_bytes(own / "secret.dat", "old\r\n");
  const uid_t user = c.as_nobody ? kNobody : 0;
  const uid_t other = c.as_nobody ? kAnotherUser : kNobody;
  ASSERT_EQ(::chown(own.c_str(), user, user), 0);
  ASSERT_EQ(::chown((own / "secret.dat").c_str(), user, user), 0);
  const std::filesystem::path target = own / (c.dangling ? "new.dat" : "secret.dat");
  ASSERT_EQ(::symlink(target.c_str(), (shared / "x.dat").c_str()), 0);
  ASSERT_EQ(::lchown((shared / "x.dat").c_str(), other, other), 0);
  const auto before = tree_of(dir_);

  Invocation how;
  how.args = c.args;
  how.as_nobody = c.as_nobody;
  const Outcome got = run_lexvocab(shared, how);
  EXPECT_EQ(got.status, 5);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, std::string("lexvocab: cannot ") + c.request + ": the link 'x.dat' is owned by user " +
                         std::to_string(other) + ", neither you nor the owner of the shared folder '.', so it is " +
                         "not followed\n");
  EXPECT_EQ(tree_of(dir_), before) << "every file as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, CliSharedFolder, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
