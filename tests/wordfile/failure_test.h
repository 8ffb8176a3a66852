#pragma once
// The fixture of the tests of how the word file fails: a failed open leaves
// the variable closed and no descriptor behind; each of the three opens.

#include <gtest/gtest.h>

#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

class FailureTest : public WordFileTest {
 protected:
  // A failed open leaves the variable closed and no descriptor behind.
  void expect_closed_and_nothing_open(const TextFile& file) const {
    EXPECT_EQ(file.state(), TextFile::State::Closed);
    EXPECT_EQ(lowest_free_fd(), free_fd_);
  }
};

enum class Open { Create, Read, Append };

inline constexpr int kLineBytes = 12;  // ten characters and CR LF

inline void open_as(TextFile& file, Open how) {
  switch (how) {
    case Open::Create:
      file.create();
      break;
    case Open::Read:
      file.open_read();
      break;
    case Open::Append:
      file.open_append();
      break;
  }
}
