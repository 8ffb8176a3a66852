// Which number each refused request leaves.

#include "error_numbers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "word_files.h"

namespace {

struct ErrnoCase {
  int errnum;
  std::uint16_t number;
  const char* name;  // the errno's own, for the test's name
  friend void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << c.name << " -> " << c.number; }
};
#define ERRNO_CASE(errnum, number) \
  ErrnoCase { errnum, number, #errnum }

class ErrnoTable : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, MapsToTheFileServicesNumber) {
  EXPECT_EQ(error_number(GetParam().errnum, nullptr), GetParam().number) << std::strerror(GetParam().errnum);
}

// Where the system has the errno.
const ErrnoCase kErrnoCases[] = {
    ERRNO_CASE(ENOENT, 2),      ERRNO_CASE(ENOTDIR, 3),     ERRNO_CASE(ENAMETOOLONG, 3), ERRNO_CASE(ELOOP, 3),
    ERRNO_CASE(EMFILE, 4),      ERRNO_CASE(ENFILE, 4),      ERRNO_CASE(EACCES, 5),       ERRNO_CASE(EPERM, 5),
    ERRNO_CASE(EISDIR, 5),      ERRNO_CASE(ETXTBSY, 5),     ERRNO_CASE(ENOSPC, 101),     ERRNO_CASE(EFBIG, 101),
    ERRNO_CASE(EROFS, 150),     ERRNO_CASE(ENXIO, 152),     ERRNO_CASE(ENODEV, 152),
#ifdef EDQUOT
    ERRNO_CASE(EDQUOT, 101),
#endif
#ifdef ENOMEDIUM
    ERRNO_CASE(ENOMEDIUM, 152),
#endif
    ERRNO_CASE(EIO, 162),       ERRNO_CASE(EINVAL, 162),    ERRNO_CASE(EBADF, 162),      ERRNO_CASE(EAGAIN, 162),
    ERRNO_CASE(EINTR, 162),     ERRNO_CASE(EOVERFLOW, 162),
};
#undef ERRNO_CASE

INSTANTIATE_TEST_SUITE_P(Errnos, ErrnoTable, testing::ValuesIn(kErrnoCases),
                         [](const testing::TestParamInfo<ErrnoCase>& info) { return std::string(info.param.name); });

// A missing name is "no such path" exactly when its directory part is missing.
TEST(ErrorNumber, MissingNameIs3WhenItsDirectoryPartIsMissing) {
  TempDir dir;
  put_bytes(dir / "plain", "x");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  struct Case {
    std::string path;
    std::uint16_t number;
  };
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xc3\xa9";  // 40 times é
  const Case cases[] = {
      {"w.dat", 2},            // the current directory
      {"/w-not-here.dat", 2},  // the root
      {dir / "w.dat", 2},
      {dir / "sub/w.dat", 2},
      {dir / "sub//w.dat", 2},
      {dir / "nodir/w.dat", 3},
      {dir / "nodir/deeper/w.dat", 3},
      {dir / "nodir/", 3},
      {dir / "plain/w.dat", 3},  // a file where a directory should be
      // A bound name in UTF-8 takes more bytes than characters.
      {dir / (accented + "/w.dat"), 3},
      // Longer than any bound name: not looked into.
      {dir / (std::string(kBoundPathLength + 1, 'd') + "/w.dat"), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(error_number(ENOENT, c.path.c_str()), c.number) << c.path;
}

}  // namespace

namespace {

// The look at the folder is the table's: a folder that the table's stat
// says is gone makes a missing name "no such path", though it is there.
int stat_finds_nothing(const char*, FileStatus*) {
  errno = ENOENT;
  return -1;
}

TEST(ErrorNumber, LooksAtTheFolderThroughTheTable) {
  TempDir dir;
  FileCalls calls = posix_file_calls();
  calls.stat = stat_finds_nothing;
  EXPECT_EQ(error_number(ENOENT, (dir / "w.dat").c_str()), 2);
  EXPECT_EQ(error_number(ENOENT, (dir / "w.dat").c_str(), calls), 3);
}

}  // namespace
