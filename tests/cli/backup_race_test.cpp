// Another program changes the names around a word file while --make backs
// it up: the real binary, stopped by the test at the entry of chosen
// system calls (ptrace), so that each change lands at an exact moment. The
// backup lands in the folder that holds the open file or nowhere.

#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "whole_files.h"

namespace {

using Files = std::map<std::string, std::string>;
using SyscallInfo = __ptrace_syscall_info;

// The program run from its exec under the test's trace, in `dir`, its
// standard input empty and its output and error into files.
class Traced {
 public:
  Traced(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& out,
         const std::string& err) {
    std::vector<std::string> words{LEXVOCAB_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int to_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int to_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || to_out < 0 || to_err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(120);
      ::dup2(in, 0);
      ::dup2(to_out, 1);
      ::dup2(to_err, 2);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(121);
      ::execve(argv[0], argv.data(), environ);
      ::_exit(127);
    }
    int status = 0;
    // Stopped at the exec.
    traced_ = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status) &&
              ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
  }
  ~Traced() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;

  bool traced() const { return traced_; }

  // Runs the program to the entry of the next system call that `is` picks,
  // and holds it there; false when it ended first.
  bool run_to(const std::function<bool(const SyscallInfo&)>& is) {
    int deliver = 0;
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, deliver) != 0) return false;
      deliver = 0;
      int status = 0;
      if (::waitpid(pid_, &status, 0) != pid_) return false;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        ended_ = true;
        status_ = status;
        return false;
      }
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        deliver = WSTOPSIG(status);  // a signal of the program's own, passed on
        continue;
      }
      SyscallInfo info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          is(info))
        return true;
    }
  }

  // Lets the program go on untraced to its end; its exit status, or 128 +
  // the signal that ended it.
  int finish() {
    if (!ended_) {
      ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

 private:
  pid_t pid_ = -1;
  bool traced_ = false;
  bool ended_ = false;
  int status_ = 0;
};

bool is_the_lock(const SyscallInfo& s) { return s.entry.nr == SYS_flock && (s.entry.args[1] & LOCK_EX); }
// The word file opened again to be copied: read-only, and non-blocking.
bool is_the_copys_open(const SyscallInfo& s) {
  const auto flags = static_cast<int>(s.entry.args[2]);
  return s.entry.nr == SYS_openat && (flags & O_ACCMODE) == O_RDONLY && (flags & O_NONBLOCK);
}
// The copy made: without a name, or under a temporary one.
bool is_the_copys_making(const SyscallInfo& s) {
  const auto flags = static_cast<int>(s.entry.args[2]);
  return s.entry.nr == SYS_openat &&
         ((flags & O_TMPFILE) == O_TMPFILE || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL));
}

enum class Change { LinksIn, FileBack, FolderForALink };

struct Step {
  bool (*moment)(const SyscallInfo&);
  Change change;
};

const std::string kTheirs = "their words\r\n";  // shared/x.dat
const std::string kSecret = "secret\r\n";       // private/secret, another user's
const std::string kOlder = "older\r\n";         // and its older backup

struct Race {
  const char* name;
  std::vector<Step> steps;
  int status;
  Files after;  // every file outside private/, which stays as it was
  friend void PrintTo(const Race& r, std::ostream* os) { *os << r.name; }
};

const Race kRaces[] = {
    // The race of a shared folder: links in while Make waits for the lock,
    // the file back as soon as the links have been looked at.
    {"LinksInAtTheLockTheFileBackForTheCopy",
     {{is_the_lock, Change::LinksIn}, {is_the_copys_open, Change::FileBack}},
     162,
     {{"shared/x.dat", kTheirs}}},
    {"LinksInAtTheLock", {{is_the_lock, Change::LinksIn}}, 162, {{"shared/x.dat.aside", kTheirs}}},
    // The folder renamed away and a link to another put in its place once
    // the copy is under way: the backup still goes beside the file.
    {"TheFolderALinkOnceTheCopyIsMade",
     {{is_the_copys_making, Change::FolderForALink}},
     0,
     {{"moved/x.dat", "new\r\n"}, {"moved/x.dat~", kTheirs}}},
};

Files files_under(const std::filesystem::path& dir) {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[std::filesystem::relative(entry.path(), dir).string()] = bytes_of(entry.path());
  return files;
}

class BackupRace : public testing::TestWithParam<Race> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lexvocab-race-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
  }
  std::filesystem::path top_;
};

TEST_P(BackupRace, TheBackupGoesBesideTheOpenFileOrNowhere) {
  const Race& r = GetParam();
  const std::filesystem::path dir = top_ / "d";  // what is compared: the output stays outside it
  std::filesystem::create_directories(dir / "shared");
  std::filesystem::create_directory(dir / "private");
  ::chmod((dir / "shared").c_str(), 01777);
  put_bytes(dir / "shared/x.dat", kTheirs);
  put_bytes(dir / "private/secret", kSecret);
  put_bytes(dir / "private/secret~", kOlder);
  const Files private_before = files_under(dir / "private");
  auto change = [&](Change c) {
    switch (c) {
      case Change::LinksIn:
        std::filesystem::rename(dir / "shared/x.dat", dir / "shared/x.dat.aside");
        std::filesystem::create_symlink("../private/secret", dir / "shared/l1");
        std::filesystem::create_symlink("l1", dir / "shared/x.dat");
        break;
      case Change::FileBack:
        std::filesystem::rename(dir / "shared/x.dat.aside", dir / "shared/x.dat");
        break;
      case Change::FolderForALink:
        std::filesystem::rename(dir / "shared", dir / "moved");
        std::filesystem::create_symlink("private", dir / "shared");
        break;
    }
  };
  // By its full name, so that no folder is reached through the program's
  // own working directory.
  Traced program(top_, {"--make", (dir / "shared/x").string(), "new"}, top_ / "out", top_ / "err");
  if (!program.traced()) GTEST_SKIP() << "ptrace(2) is not allowed here, so the moments cannot be held";
  for (const Step& step : r.steps) {
    ASSERT_TRUE(program.run_to(step.moment)) << "the program ended before the moment";
    change(step.change);
  }
  EXPECT_EQ(program.finish(), r.status) << bytes_of(top_ / "err");
  EXPECT_EQ(files_under(dir / "private"), private_before) << "a file written outside the open file's folder";
  Files outside = files_under(dir);
  std::erase_if(outside, [](const auto& file) { return file.first.starts_with("private/"); });
  EXPECT_EQ(outside, r.after);
  if (r.status != 0) {
    EXPECT_NE(bytes_of(top_ / "err").find("; the file is as it was\n"), std::string::npos) << bytes_of(top_ / "err");
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, BackupRace, testing::ValuesIn(kRaces),
                         [](const testing::TestParamInfo<Race>& info) { return std::string(info.param.name); });

}  // namespace

#else
TEST(BackupRace, TracesTheProgramOnLinuxOnly) { GTEST_SKIP() << "the test stops the program by ptrace(2)"; }
#endif
