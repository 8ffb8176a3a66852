// Only a regular file takes the write lock: a FIFO (POSIX's, made with
// mkfifo) takes none.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

using WriteLock = WordFileTest;

TEST_F(WriteLock, AFifoTakesNoLock) {
  const std::string fifo = dir_ / "pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Reader {
    int fd;
    ~Reader() {
      if (fd >= 0) ::close(fd);
    }
  } reader{::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(reader.fd, 0);
  TextFile file(kFaultyCalls);
  for (const bool make : {false, true}) {
    file.bind(fifo);
    if (make) {
      file.create();
    } else {
      file.open_append();
    }
    file.write_line("emu");
    file.close();
    EXPECT_EQ(INOUTRES, 0) << (make ? "made" : "appended to");
  }
  EXPECT_EQ(seam.count(Call::Flock), 0);
}

}  // namespace
