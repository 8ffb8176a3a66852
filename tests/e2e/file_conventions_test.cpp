// What a Unix user expects around the workflows: a backup of a file that
// Make a new file empties, names the shell can show and type, and a plain
// reason on standard error after a failure stop (and only then).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

// The prompt for entry 1 is the cue that the old file has already been emptied, so Ctrl-C lands
// after the loss that the backup has to make good.
TEST(E2eBackup, CtrlCRightAfterMakeANewFileOverAnOldOneLosesNoWord) {
  const TempDir own;
  SessionOptions o;
  // Standard error goes to a folder apart from the session's, or the listing of the session's
  // folder below would hold a third file.
  o.stderr_to = own.path() / "stderr";
  PtySession s(o);
  put_bytes(s.dir() / "words.dat", "cat\r\ndog\r\n");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1words\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  s.send("\x03");
  ASSERT_TRUE(exits_with(s, 255));
  EXPECT_EQ(bytes_of(s.dir() / "words.dat"), "") << "the file is emptied as before";
  EXPECT_EQ(bytes_of(s.dir() / "words.dat~"), "cat\r\ndog\r\n");
  EXPECT_EQ(files_in(s.dir()), (std::vector<std::string>{"words.dat", "words.dat~"}));
  EXPECT_EQ(bytes_of(own.path() / "stderr"), "");
}

TEST(E2eUtf8Name, ATypedAccentReachesTheFileSystemInUtf8) {
  PtySession s;  // a UTF-8 locale
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  // The accented letter is U+00E9, two bytes in UTF-8 (C3 A9), sent as a terminal would send them.
  // The 1 picks the menu entry and the rest is the filename, to which the program adds .dat.
  s.send("1caf\xc3\xa9\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{"caf\xc3\xa9.dat"});
  // Return ends the word and N declines another entry, which leads back to the menu.
  s.send("latte\rN");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(s.dir() / "caf\xc3\xa9.dat"), "latte\r\n") << "the words' bytes are unchanged";
  s.send("3caf\xc3\xa9\r");
  std::vector<std::string> page = screen_of({"latte"});
  page[24] = std::string(9, ' ') + "Press <RETURN> to continue";
  ASSERT_TRUE(shows(s, page, {1, 3})) << "the same typed name finds the file again";
  s.send("\r");
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("4");
  EXPECT_TRUE(exits_with(s, 0));
}

struct Reason {
  // It becomes part of the gtest name, so it must be unique within its table and hold only
  // letters, digits or underscores.
  const char* name;
  std::function<void(PtySession&)> end;  // from the menu
  int status;
  // The test compares for equality, so one extra line fails the case as surely as a missing one.
  std::string says;  // all of standard error
  friend void PrintTo(const Reason& r, std::ostream* os) { *os << r.name; }
};

const Reason kReasons[] = {
    {"FailureStop",
     [](PtySession& s) {
       // ASSERT_TRUE needs a function that returns void. When it fails it leaves just this lambda,
       // and the test body still goes on to wait for the exit.
       s.send("3");
       ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
       s.send("wrods\r");
     },
     2, "lexvocab: cannot open 'wrods.dat' for reading: No such file or directory\n"},
    {"Quit", [](PtySession& s) { s.send("4"); }, 0, ""},
    {"CtrlC", [](PtySession& s) { s.send("\x03"); }, 255, ""},
};

class E2eReason : public testing::TestWithParam<Reason> {};

TEST_P(E2eReason, OnStandardErrorAfterAFailureStopOnly) {
  const Reason& r = GetParam();
  // Declared before the session and so destroyed after it: the folder outlives the program that
  // writes into it.
  const TempDir own;
  SessionOptions o;
  o.stderr_to = own.path() / "stderr";
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  r.end(s);
  ASSERT_TRUE(exits_with(s, r.status));
  // Read only once the program has ended, when nothing more can be added to the file.
  EXPECT_EQ(bytes_of(own.path() / "stderr"), r.says);
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Ends, E2eReason, testing::ValuesIn(kReasons),
                         [](const testing::TestParamInfo<Reason>& info) { return std::string(info.param.name); });

// Standard error that takes no reason line, as after `2>&1 >/dev/tty | true`:
// the failure stop still ends with its own number and its message.
struct DeadStandardError {
  const char* name;
  bool closed_pipe;
  const char* file;  // otherwise standard error goes here
  std::optional<rlim_t> file_size_limit;
  friend void PrintTo(const DeadStandardError& d, std::ostream* os) { *os << d.name; }
};

// Each case makes the write fail in its own way: a pipe without a reader gives SIGPIPE or EPIPE,
// /dev/full opens normally but answers every write with ENOSPC, and a size limit of 0 leaves no
// room for even the first byte.
const DeadStandardError kDeadStandardErrors[] = {
    {"APipeWithoutAReader", true, nullptr, std::nullopt},
    {"AFullDisk", false, "/dev/full", std::nullopt},
    {"PastTheFileSizeLimit", false, "stderr", 0},
};

class E2eDeadStandardError : public testing::TestWithParam<DeadStandardError> {};

TEST_P(E2eDeadStandardError, TheFailureStopStillEndsWithItsNumber) {
  const DeadStandardError& d = GetParam();
  const TempDir own;
  SessionOptions o;
  o.stderr_to_closed_pipe = d.closed_pipe;
  // An absolute name such as /dev/full is used as it stands, while "stderr" lands in this test's
  // own folder. The pipe case has no file and leaves stderr_to unset.
  if (d.file != nullptr) o.stderr_to = std::filesystem::path(d.file).is_absolute() ? d.file : own.path() / d.file;
  o.file_size_limit = d.file_size_limit;
  PtySession s(o);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("3");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("wrods\r");
  ASSERT_TRUE(exits_with(s, 2));
  // Just the first 18 characters are compared, up to the space after 002; the rest of the row is
  // left open.
  EXPECT_EQ(s.row(2).substr(0, 18), "Runtime error 002 ") << s.dump();
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eDeadStandardError, testing::ValuesIn(kDeadStandardErrors),
                         [](const testing::TestParamInfo<DeadStandardError>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
