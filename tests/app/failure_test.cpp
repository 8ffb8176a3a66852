// How the workflows end when a file request fails.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "files.h"
#include "session.h"

namespace {

using Failure = Session;

bool message_is(const std::string& message, const std::string& number) {
  return std::regex_match(message, std::regex("Runtime error " + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
}

TEST_F(Failure, CreateInAMissingDirectory) {
  run(Script().type("1nodir/w\r"));
  EXPECT_EQ(exit_status_, 3);
  EXPECT_TRUE(message_is(device_->message(), "003")) << device_->message();
  EXPECT_EQ(screen_row(1), "Enter filename: nodir/w");
  EXPECT_EQ(cursor(), std::make_pair(1, 2));
  EXPECT_EQ(device_->restores(), 1);
}

TEST_F(Failure, AddOnAMissingFileStopsOnTheClearedScreen) {
  run(Script().type("2missing\r"));
  EXPECT_EQ(exit_status_, 2);
  EXPECT_TRUE(message_is(device_->message(), "002")) << device_->message();
  EXPECT_EQ(rows(), std::vector<std::string>(25));
}

TEST_F(Failure, DisplayOnAMissingFileKeepsThePrompt) {
  run(Script().type("3missing\r"));
  EXPECT_EQ(exit_status_, 2);
  EXPECT_TRUE(message_is(device_->message(), "002")) << device_->message();
  EXPECT_EQ(screen_row(1), "Enter filename: missing");
}

TEST_F(Failure, EachCallSiteHasItsOwnPlace) {
  run(Script().type("2missing\r"));
  const std::string add_place = device_->message();
  run(Script().type("3missing\r"));
  EXPECT_NE(device_->message(), add_place);
  run(Script().type("2missing\r"));
  EXPECT_EQ(device_->message(), add_place);
}

// Runs `body` in a child process and gives its exit status; the child's own
// checks decide it.
template <class Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Failure, AddOnAReadOnlyFileStopsAfterTheCountBeforeTheRoomLine) {
  put_bytes("ro.dat", "cat\r\n");
  chmod("ro.dat", 0444);
  chmod(dir_.c_str(), 0777);
  const int status = in_child([&] {
    // Root may write anything, so the check runs as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    run(Script().type("2ro\r"));
    if (exit_status_ != 5) return 11;
    if (!message_is(device_->message(), "005")) return 12;
    if (rows() != std::vector<std::string>(25)) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytes_of("ro.dat"), "cat\r\n");
}

// Make a new file of `count` words of 20 characters (22 bytes with the line
// end), typed with Y after each but the last.
struct NewFile {
  Script script;
  std::string bytes;  // what the file would hold on a disk with room
};
NewFile new_file_of(int count) {
  NewFile made;
  made.script.type("1w\r");
  for (int i = 0; i < count; ++i) {
    const std::string word(20, static_cast<char>('a' + i % 26));
    made.script.type(word + "\r" + (i == count - 1 ? "N" : "Y"));
    made.bytes += word + "\r\n";
  }
  return made;
}

// The disk is full at 256 bytes: a file-size limit, with SIGXFSZ ignored so
// that the write fails instead of ending the child. Two 128-byte blocks fit.
void fill_the_disk_at_256_bytes() {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{256, 256};
  setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(Failure, AFullDiskWhileCreateWritesKeepsTheWholeLinesThatReachedIt) {
  const NewFile made = new_file_of(30);
  const int status = in_child([&] {
    fill_the_disk_at_256_bytes();
    run(made.script);
    if (exit_status_ != 101) return 11;
    if (!message_is(device_->message(), "101")) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytes_of("w.dat"), whole_lines_within(made.bytes, 256));
  EXPECT_EQ(bytes_of("w.dat").size(), 11u * 22) << "the cut word is gone";
}

// Twelve words are 264 bytes: the two blocks that fit go out while the words
// are written, and only the last 8 bytes are left for the close, which is
// where the program must stop, the last entry screen still showing. The
// 14 bytes of the twelfth word that reached the disk are cut off again.
TEST_F(Failure, AFullDiskAtTheCloseOfANewFileStopsThereBeforeTheMenu) {
  const NewFile made = new_file_of(12);
  ASSERT_EQ(made.bytes.size(), 264u);
  const int status = in_child([&] {
    fill_the_disk_at_256_bytes();
    run(made.script);
    if (exit_status_ != 101) return 11;
    if (!message_is(device_->message(), "101")) return 12;
    std::vector<std::string> last_entry(25);
    last_entry[0] = "Entry number 12: " + std::string(20, 'l');
    last_entry[2] = "Do you want to enter any more?";
    if (rows() != last_entry) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytes_of("w.dat"), made.bytes.substr(0, std::size_t{11} * 22));
}

// The exact message stays alone on standard output; the plain reason goes
// to standard error.
TEST_F(Failure, TheReasonFollowsOnStandardError) {
  testing::internal::CaptureStderr();
  run(Script().type("3wrods\r"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "lexvocab: cannot open 'wrods.dat' for reading: No such file or directory\n");
  EXPECT_TRUE(message_is(device_->message(), "002")) << device_->message();
}

TEST_F(Failure, NothingOnStandardErrorAfterQuitOrCtrlC) {
  run(Script().type("2missing\r"));  // a reason is noted, and stays noted
  const std::pair<std::vector<Key>, int> ends[] = {{Script().type("4"), 0}, {Script().ctrl_break(), 255}};
  for (const auto& [keys, status] : ends) {
    testing::internal::CaptureStderr();
    run(keys);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(exit_status_, status);
  }
}

TEST_F(Failure, ABlockTakenInPartIsSaidInWords) {
  Script script;
  script.type("1w\r");
  for (int i = 0; i < 20; ++i) script.type(std::string(20, 'a') + (i == 19 ? "\rN" : "\rY"));
  const int status = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300, 300};  // the third block finds room for 44 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    testing::internal::CaptureStderr();
    run(script);
    const std::string err = testing::internal::GetCapturedStderr();
    if (exit_status_ != 101) return 11;
    if (err != "lexvocab: cannot write to 'w.dat': the file system took only part of a block (disk full?)\n") return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytes_of("w.dat").size(), 13u * 22) << "the part line of the third block is cut off";
}

}  // namespace

// In a shared folder (sticky and writable by all), another user's link
// named like the word file is not followed by any of the screen's
// requests: each stops with 5 and says why, and every file stays as it was.
TEST_F(Failure, AnotherUsersLinkInASharedFolderStopsEachRequestWith5) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user (lchown)";
  chmod(dir_.c_str(), 01777);
  ASSERT_EQ(mkdir("own", 0700), 0);
  put_bytes("own/secret.dat", "old\r\n");
  ASSERT_EQ(symlink((dir_ / "own/secret.dat").c_str(), "x.dat"), 0);
  ASSERT_EQ(lchown("x.dat", 65534, 65534), 0);
  const std::string why =
      ": the link 'x.dat' is owned by user 65534, neither you nor the owner of the shared folder "
      "'.', so it is not followed\n";
  const struct {
    const char* keys;
    std::string reason;
  } requests[] = {
      {"1x\r", "lexvocab: cannot create 'x.dat'" + why},
      {"2x\r", "lexvocab: cannot open 'x.dat' for reading" + why},
      {"3x\r", "lexvocab: cannot open 'x.dat' for reading" + why},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.keys);
    run(Script().type(request.keys));
    EXPECT_EQ(exit_status_, 5);
    EXPECT_TRUE(message_is(device_->message(), "005")) << device_->message();
    EXPECT_EQ(failure_reason_line(), request.reason);
    EXPECT_EQ(bytes_of("own/secret.dat"), "old\r\n");
    EXPECT_FALSE(std::filesystem::exists("own/secret.dat~"));
  }
}
