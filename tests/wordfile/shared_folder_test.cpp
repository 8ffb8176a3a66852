// Another user's link in a shared folder (sticky, and writable by all, as
// /tmp is) is not followed, whoever runs the program and whatever the
// kernel's own rule says: the open fails with 5, the reason names the link,
// its owner and the folder, and every file is as it was. The user's own
// links, the folder owner's, and links in folders that are not shared are
// followed as ever. A name changed between the steps of the walk can only
// make the open refuse or reach what the walk had reached, never a file
// elsewhere.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

constexpr uid_t kNobody = 65534;

// A symbolic link at `at` to `target`, owned by `owner`.
void link_of(uid_t owner, const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
}

// What is done to the word file, and what each request is called in the
// reason line.
struct Request {
  const char* name;
  void (*open)(TextFile&);
  const char* reason;  // "cannot ..." up to the name
  const char* purpose;
};

const Request kRequests[] = {
    {"Make", [](TextFile& f) { f.create(); }, "create", ""},
    {"Add", [](TextFile& f) { f.open_append(); }, "open", " for appending"},
    {"Display", [](TextFile& f) { f.open_read(); }, "open", " for reading"},
};

// A sticky folder writable by all, made by the test, beside a user's
// private folder with a word file in it.
class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user (lchown)";
    ASSERT_EQ(::mkdir(shared_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(own_.c_str(), 0700), 0);
    put_bytes(own_ + "/secret.dat", "old\r\n");
    INOUTRES = 0;
    seam = Seam{};
  }

  // Opens `name` as `request` does, and then, if it opened, writes "new"
  // (or reads every line) and closes.
  void use(const Request& request, const std::string& name) {
    TextFile file(kFaultyCalls);
    file.bind(name);
    request.open(file);
    if (INOUTRES != 0) {
      state_ = file.state();
      return;
    }
    if (file.state() == TextFile::State::Reading) {
      lines_ = lines_of(file);
    } else {
      file.write_line("new");
      if (INOUTRES != 0) {
        state_ = file.state();
        return;
      }
    }
    file.close();
    state_ = file.state();
  }

  std::string refusal(const Request& request, const std::string& name, const std::string& link,
                      const std::string& folder) const {
    return std::string("lexvocab: cannot ") + request.reason + " '" + name + "'" + request.purpose + ": the link '" +
           link + "' is owned by user " + std::to_string(kNobody) +
           ", neither you nor the owner of the shared folder '" + folder + "', so it is not followed\n";
  }

  TempDir temp_;
  const std::string shared_ = temp_ / "shared";
  const std::string own_ = temp_ / "own";
  TextFile::State state_ = TextFile::State::Closed;
  std::vector<std::string> lines_;
};

// How another user's link can lead out of the shared folder: straight to a
// file, to a name not yet made, through a folder on the way, and behind a
// link of the user's own.
struct Lure {
  const char* name;
  std::function<void(const std::string& shared, const std::string& own)> arrange;
  const char* word_file;  // in the shared folder
  const char* link;       // the one refused, in the shared folder
};

const Lure kLures[] = {
    {"ToAFile", [](const std::string& s, const std::string& o) { link_of(kNobody, o + "/secret.dat", s + "/x.dat"); },
     "x.dat", "x.dat"},
    {"DanglingToANameNotYetMade",
     [](const std::string& s, const std::string& o) { link_of(kNobody, o + "/new.dat", s + "/x.dat"); }, "x.dat",
     "x.dat"},
    {"ToAFolderOnTheWay", [](const std::string& s, const std::string& o) { link_of(kNobody, o, s + "/d"); },
     "d/secret.dat", "d"},
    {"BehindTheUsersOwnLink",
     [](const std::string& s, const std::string& o) {
       link_of(0, "y.dat", s + "/x.dat");
       link_of(kNobody, o + "/secret.dat", s + "/y.dat");
     },
     "x.dat", "y.dat"},
};

struct LureCase {
  const Lure* lure;
  const Request* request;
  friend void PrintTo(const LureCase& c, std::ostream* os) { *os << c.lure->name << " by " << c.request->name; }
};

std::vector<LureCase> lure_cases() {
  std::vector<LureCase> cases;
  for (const Lure& lure : kLures)
    for (const Request& request : kRequests) cases.push_back({&lure, &request});
  return cases;
}

class AnotherUsersLink : public SharedFolder, public testing::WithParamInterface<LureCase> {};

TEST_P(AnotherUsersLink, IsNotFollowedAndEveryFileStaysAsItWas) {
  const Lure& lure = *GetParam().lure;
  const Request& request = *GetParam().request;
  ASSERT_NO_FATAL_FAILURE(lure.arrange(shared_, own_));
  const auto before = tree_of(temp_.path());
  const std::vector<int> open_before = open_descriptors();
  const std::string name = shared_ + "/" + lure.word_file;
  use(request, name);
  EXPECT_EQ(INOUTRES, 5);
  EXPECT_EQ(state_, TextFile::State::Closed);
  EXPECT_EQ(failure_reason_line(), refusal(request, name, shared_ + "/" + lure.link, shared_));
  EXPECT_EQ(tree_of(temp_.path()), before) << "no file made, emptied, backed up or written";
  EXPECT_EQ(open_descriptors(), open_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnotherUsersLink, testing::ValuesIn(lure_cases()), [](const auto& info) {
  return std::string(info.param.lure->name) + "_" + info.param.request->name;
});

// The links that are followed as ever: what they lead to is used.
struct Followed {
  const char* name;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t link_owner;
};

const Followed kFollowed[] = {
    {"TheUsersOwnInASharedFolder", 01777, 0, 0},
    {"TheFolderOwnersInASharedFolder", 01777, kNobody, kNobody},
    {"AnothersInAFolderNotShared", 0755, 0, kNobody},
    {"AnothersInAStickyFolderNotWritableByAll", 01775, 0, kNobody},
    {"AnothersInAFolderWritableByAllButNotSticky", 0777, 0, kNobody},
};

struct FollowedCase {
  const Followed* link;
  const Request* request;
};

std::vector<FollowedCase> followed_cases() {
  std::vector<FollowedCase> cases;
  for (const Followed& link : kFollowed)
    for (const Request& request : kRequests) cases.push_back({&link, &request});
  return cases;
}

class FollowedLink : public SharedFolder, public testing::WithParamInterface<FollowedCase> {};

TEST_P(FollowedLink, LeadsToItsFile) {
  const Followed& link = *GetParam().link;
  const Request& request = *GetParam().request;
  ASSERT_EQ(::chown(shared_.c_str(), link.folder_owner, link.folder_owner), 0);
  ASSERT_EQ(::chmod(shared_.c_str(), link.folder_mode), 0);
  ASSERT_NO_FATAL_FAILURE(link_of(link.link_owner, own_ + "/secret.dat", shared_ + "/x.dat"));
  use(request, shared_ + "/x.dat");
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  EXPECT_EQ(state_, TextFile::State::Closed);
  if (std::string(request.name) == "Display") {
    EXPECT_EQ(lines_, std::vector<std::string>{"old"});
  } else if (std::string(request.name) == "Add") {
    EXPECT_EQ(bytes_of(own_ + "/secret.dat"), "old\r\nnew\r\n");
  } else {
    EXPECT_EQ(bytes_of(own_ + "/secret.dat"), "new\r\n");
    EXPECT_EQ(bytes_of(own_ + "/secret.dat~"), "old\r\n") << "the backup beside the file the link leads to";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowedLink, testing::ValuesIn(followed_cases()), [](const auto& info) {
  return std::string(info.param.link->name) + "_" + info.param.request->name;
});

// Another user changes a name of the path while the walk is on its way,
// right before the word file's own open: the walk has looked at every name
// and holds the folder the file is in.
class SharedFolderRace : public SharedFolder, public testing::WithParamInterface<const Request*> {};

TEST_P(SharedFolderRace, ANameMadeAnothersLinkJustBeforeTheOpenIsRefused) {
  const Request& request = *GetParam();
  put_bytes(shared_ + "/x.dat", "theirs\r\n");
  ASSERT_EQ(::chown((shared_ + "/x.dat").c_str(), kNobody, kNobody), 0);
  seam.before_call = Call::Open;
  seam.before = [&](int number) {
    if (number != 0) return;
    ::unlink((shared_ + "/x.dat").c_str());
    link_of(kNobody, own_ + "/secret.dat", shared_ + "/x.dat");
  };
  const auto own_before = tree_of(own_);
  use(request, shared_ + "/x.dat");
  EXPECT_GE(seam.count(Call::Open), 1) << "the name was never swapped";
  EXPECT_EQ(INOUTRES, 5);
  EXPECT_EQ(failure_reason_line(), refusal(request, shared_ + "/x.dat", shared_ + "/x.dat", shared_));
  EXPECT_EQ(tree_of(own_), own_before) << "nothing written outside the shared folder";
}

// The folder the walk holds is moved away and another user's link put in
// its place: the open goes on in the folder held, never through the link.
// Make then refuses, as its backup's folder cannot be found by the name
// again; Add, as the name now reaches another file, which it may not open.
TEST_P(SharedFolderRace, AFolderReplacedByAnothersLinkAfterTheWalkPassedItIsNotLeft) {
  const Request& request = *GetParam();
  ASSERT_EQ(::mkdir((shared_ + "/d").c_str(), 0777), 0);
  ASSERT_EQ(::chown((shared_ + "/d").c_str(), kNobody, kNobody), 0);
  put_bytes(shared_ + "/d/secret.dat", "theirs\r\n");
  seam.before_call = Call::Open;
  seam.before = [&](int number) {
    if (number != 0) return;
    ::rename((shared_ + "/d").c_str(), (shared_ + "/moved").c_str());
    link_of(kNobody, own_, shared_ + "/d");
  };
  const auto own_before = tree_of(own_);
  use(request, shared_ + "/d/secret.dat");
  EXPECT_GE(seam.count(Call::Open), 1) << "the folder was never swapped";
  EXPECT_EQ(tree_of(own_), own_before) << "nothing written outside the folder the walk held";
  const std::string request_name = request.name;
  if (request_name == "Make") {
    EXPECT_EQ(INOUTRES, 5);
    EXPECT_EQ(bytes_of(shared_ + "/moved/secret.dat"), "theirs\r\n");
  } else if (request_name == "Add") {
    EXPECT_EQ(INOUTRES, 5);
    EXPECT_TRUE(failure_reason_line().ends_with("; the word 'new' was not added\n")) << failure_reason_line();
    EXPECT_EQ(bytes_of(shared_ + "/moved/secret.dat"), "theirs\r\n");
  } else {
    EXPECT_EQ(INOUTRES, 0) << failure_reason_line();
    EXPECT_EQ(lines_, std::vector<std::string>{"theirs"});
  }
}

// The user's own link is made another user's between Make's open and its
// backup: the backup's walk refuses it, and says why as the open would.
TEST_F(SharedFolder, ALinkMadeAnothersBeforeTheBackupIsRefusedWithTheWalksReason) {
  const std::string name = shared_ + "/x.dat";
  link_of(0, own_ + "/secret.dat", name);
  seam.before_call = Call::Flock;
  seam.before = [&](int number) {
    if (number != 0) return;
    ::unlink(name.c_str());
    link_of(kNobody, own_ + "/secret.dat", name);
  };
  const auto own_before = tree_of(own_);
  use(kRequests[0], name);
  EXPECT_GE(seam.count(Call::Flock), 1) << "the link was never swapped";
  EXPECT_EQ(INOUTRES, 5);
  EXPECT_EQ(failure_reason_line(), "lexvocab: cannot keep a backup of '" + name + "' as '" + name + "~': the link '" +
                                       name + "' is owned by user " + std::to_string(kNobody) +
                                       ", neither you nor the owner of the shared folder '" + shared_ +
                                       "', so it is not followed; the file is as it was\n");
  EXPECT_EQ(tree_of(own_), own_before) << "the words were not touched";
}

INSTANTIATE_TEST_SUITE_P(Requests, SharedFolderRace, testing::Values(&kRequests[0], &kRequests[1], &kRequests[2]),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
