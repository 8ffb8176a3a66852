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
  const FifoWithReader reader(fifo);
  ASSERT_TRUE(reader.ready());
  TextFile file(kFaultyCalls);
  write_a_word_appended_then_made(file, fifo);
  EXPECT_EQ(seam.count(Call::Flock), 0);
}

}  // namespace
