// A FIFO as a word file to add to is opened for writing only: the program
// is never a reader of its own words, so each word reaches the FIFO's
// reader (the open waits for one; see the end-to-end tests).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

TEST(FifoWordFile, IsOpenedForAppendingWithWriteAccessOnlyAndItsReaderGetsTheWord) {
  TempDir dir;
  const std::string fifo = dir / "f.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A reader there already, so that the open need not wait.
  const Descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.fd, 0);
  INOUTRES = 0;
  TextFile file;
  file.bind(fifo);
  const std::vector<int> before = open_descriptors();
  file.open_append();
  ASSERT_EQ(INOUTRES, 0) << failure_reason_line();
  std::vector<int> opened;
  std::ranges::set_difference(open_descriptors(), before, std::back_inserter(opened));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(::fcntl(opened[0], F_GETFL) & O_ACCMODE, O_WRONLY);
  file.write_line("cat");
  file.close();
  EXPECT_EQ(INOUTRES, 0) << failure_reason_line();
  char got[16] = {};
  EXPECT_EQ(::read(reader.fd, got, sizeof got), 5);
  EXPECT_EQ(std::string(got), "cat\r\n");
}

}  // namespace
