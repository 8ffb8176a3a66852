// Which number each refused request leaves.

#include "error_numbers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "word_files.h"

namespace {

struct ErrnoCase {
  int errnum;
  std::uint16_t number;
  friend void PrintTo(const ErrnoCase& c, std::ostream* os) {
    *os << strerrorname_np(c.errnum) << " -> " << c.number;
  }
};

class ErrnoTable : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, MapsToTheFileServicesNumber) {
  EXPECT_EQ(error_number(GetParam().errnum, nullptr), GetParam().number)
      << std::strerror(GetParam().errnum);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoTable,
    testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{ENAMETOOLONG, 3},
                    ErrnoCase{ELOOP, 3}, ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4},
                    ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5}, ErrnoCase{EISDIR, 5},
                    ErrnoCase{ETXTBSY, 5}, ErrnoCase{ENOSPC, 101}, ErrnoCase{EFBIG, 101},
                    ErrnoCase{EDQUOT, 101}, ErrnoCase{EROFS, 150}, ErrnoCase{ENXIO, 152},
                    ErrnoCase{ENODEV, 152}, ErrnoCase{ENOMEDIUM, 152}, ErrnoCase{EIO, 162},
                    ErrnoCase{EINVAL, 162}, ErrnoCase{EBADF, 162}, ErrnoCase{EAGAIN, 162},
                    ErrnoCase{EINTR, 162}, ErrnoCase{EOVERFLOW, 162}),
    [](const testing::TestParamInfo<ErrnoCase>& info) {
      return std::string(strerrorname_np(info.param.errnum));
    });

// A missing name is "no such path" exactly when its directory part is missing.
TEST(ErrorNumber, MissingNameIs3WhenItsDirectoryPartIsMissing) {
  TempDir dir;
  put_bytes(dir / "plain", "x");
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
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
      {dir / "plain/w.dat", 3},                      // a file where a directory should be
      // A bound name in UTF-8 takes more bytes than characters.
      {dir / (accented + "/w.dat"), 3},
      // Longer than any bound name: not looked into.
      {dir / (std::string(kBoundPathLength + 1, 'd') + "/w.dat"), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(error_number(ENOENT, c.path.c_str()), c.number) << c.path;
}

}  // namespace
