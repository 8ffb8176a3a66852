// What an open of the word file gives the file and the descriptor on
// POSIX: the ordinary permissions under the umask, and a descriptor no
// child program inherits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

using TextFileTest = WordFileTest;

TEST_F(TextFileTest, CreateUsesOrdinaryPermissionsUnderTheUmask) {
  const std::string path = dir_ / "w.dat";
  const mode_t old = ::umask(002);
  TextFile file;
  file.bind(path);
  file.create();
  file.close();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(TextFileTest, DescriptorIsNotHandedToChildPrograms) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file;
  file.bind(path);
  for (int how = 0; how < 3; ++how) {
    // The open's own, wherever the folders it is opened through left it.
    const std::vector<int> before = open_descriptors();
    if (how == 0) file.create();
    if (how == 1) file.open_read();
    if (how == 2) file.open_append();
    ASSERT_EQ(INOUTRES, 0);
    std::vector<int> opened;
    std::ranges::set_difference(open_descriptors(), before, std::back_inserter(opened));
    ASSERT_EQ(opened.size(), 1u) << "open " << how;
    const int flags = ::fcntl(opened[0], F_GETFD);
    ASSERT_GE(flags, 0) << "open " << how;
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "open " << how;
    file.close();
  }
}

}  // namespace
