// A name changed by another program while Make a new file backs it up:
// the backup goes into the folder that holds the open file or nowhere. The
// word file's calls let the change happen at an exact call of the backup.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "backup.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

// A moment of the backup: right before the call of this kind and number.
struct Moment {
  Call call = Call::kCount;
  int number = -1;
  bool is(Call c, int n) const { return c == call && n == number; }
};
// In the order they come: the lock, right before the backup walks to the
// word file's folder; the word file's own descriptor for the copy (its open
// for the create comes first); the copy's.
constexpr Moment kWalk{Call::Flock, 0};
constexpr Moment kCopysOpen{Call::Open, 1};
constexpr Moment kCopyMade{Call::Open, 2};
constexpr Moment kNever{};

const std::string kTheirs = "their words\r\n";   // in the shared folder's x.dat
const std::string kSecret = "secret\r\n";        // the other user's file
const std::string kSecretsBackup = "older\r\n";  // and its older backup

using Files = std::map<std::string, std::string>;

struct Swap {
  const char* name;
  Moment link_in;      // x.dat is put aside and a chain of links to private/secret put there then
  Moment link_out;     // and x.dat is back then
  Moment folder_gone;  // the shared folder is renamed away and a link to private/ put in its place
  Files after;         // every file outside private/, which stays as it was
  friend void PrintTo(const Swap& s, std::ostream* os) { *os << s.name; }
};

const Swap kSwaps[] = {
    {"LinksForTheWalkTheFileBackForTheCopy", kWalk, kCopysOpen, kNever, {{"shared/x.dat", kTheirs}}},
    {"LinksForTheWalkAndTheCopy", kWalk, kNever, kNever, {{"shared/x.dat.aside", kTheirs}}},
    {"LinksAfterTheWalkBeforeTheCopy", kCopysOpen, kNever, kNever, {{"shared/x.dat.aside", kTheirs}}},
    // The file open for the copy is copied; its backup goes beside the
    // name it was opened by, in its folder.
    {"LinksOnceTheFileIsOpenForTheCopy",
     kCopyMade,
     kNever,
     kNever,
     {{"shared/x.dat.aside", ""}, {"shared/x.dat~", kTheirs}}},
    {"TheFolderReplacedByALinkDuringTheBackup",
     kNever,
     kNever,
     kCopyMade,
     {{"moved/x.dat", ""}, {"moved/x.dat~", kTheirs}}},
};

class BackupSwapped : public testing::TestWithParam<Swap> {};

// Every regular file under `dir` by its path from it, and what it holds.
std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[std::filesystem::relative(entry.path(), dir).string()] = bytes_of(entry.path().string());
  return files;
}

TEST_P(BackupSwapped, NeverWritesOutsideTheFolderOfTheOpenFile) {
  const Swap& s = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  std::filesystem::create_directory(dir / "private");
  put_bytes(dir / "shared/x.dat", kTheirs);
  put_bytes(dir / "private/secret", kSecret);
  put_bytes(dir / "private/secret~", kSecretsBackup);
  const auto private_before = files_under(dir / "private");
  seam = Seam{};
  bool came[3] = {};
  seam.before_each = [&](Call call, int number) {
    if (s.link_in.is(call, number)) {
      came[0] = true;
      ASSERT_EQ(::rename((dir / "shared/x.dat").c_str(), (dir / "shared/x.dat.aside").c_str()), 0);
      ASSERT_EQ(::symlink("../private/secret", (dir / "shared/l1").c_str()), 0);
      ASSERT_EQ(::symlink("l1", (dir / "shared/x.dat").c_str()), 0);
    }
    if (s.link_out.is(call, number)) {
      came[1] = true;
      ASSERT_EQ(::rename((dir / "shared/x.dat.aside").c_str(), (dir / "shared/x.dat").c_str()), 0);
    }
    if (s.folder_gone.is(call, number)) {
      came[2] = true;
      ASSERT_EQ(::rename((dir / "shared").c_str(), (dir / "moved").c_str()), 0);
      ASSERT_EQ(::symlink("private", (dir / "shared").c_str()), 0);
    }
  };
  INOUTRES = 0;
  TextFile file(kFaultyCalls);
  file.bind(dir / "shared/x.dat");
  file.create();
  const std::uint16_t number = INOUTRES;
  const std::string reason = failure_reason_line();
  if (file.state() != TextFile::State::Closed) file.close();
  seam.before_each = nullptr;
  EXPECT_EQ(came[0], s.link_in.number >= 0) << "a moment never came";
  EXPECT_EQ(came[1], s.link_out.number >= 0) << "a moment never came";
  EXPECT_EQ(came[2], s.folder_gone.number >= 0) << "a moment never came";
  EXPECT_EQ(files_under(dir / "private"), private_before) << "a file written outside the open file's folder";
  Files outside = files_under(dir.path());
  std::erase_if(outside, [](const auto& file) { return file.first.starts_with("private/"); });
  EXPECT_EQ(outside, s.after);
  const bool made = s.after.size() == 2;
  if (made) {
    EXPECT_EQ(number, 0) << reason;
  } else {
    EXPECT_NE(number, 0);
    EXPECT_NE(reason.find("; the file is as it was"), std::string::npos) << reason;
  }
}
INSTANTIATE_TEST_SUITE_P(Moments, BackupSwapped, testing::ValuesIn(kSwaps),
                         [](const testing::TestParamInfo<Swap>& info) { return std::string(info.param.name); });

}  // namespace
