#pragma once
// What each test of a word file starts from: no failure noted (INOUTRES),
// the stand-in calls as the real ones with nothing recorded (seam), a
// private folder with the word file's name in it, and the lowest free
// descriptor, to show that none is left open.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "faulty_calls.h"
#include "runtime.h"
#include "word_files.h"

template <class Base>
class WordFileFixture : public Base {
 protected:
  void SetUp() override {
    INOUTRES = 0;
    seam = Seam{};
    free_fd_ = lowest_free_fd();
  }
  // The other program's open file, where a test gave it one.
  void TearDown() override {
    if (seam.other_fd >= 0) posix_file_calls().close(seam.other_fd);
  }

  TempDir dir_{"wordfile"};
  const std::string path_ = dir_ / "w.dat";
  int free_fd_ = -1;
};

using WordFileTest = WordFileFixture<testing::Test>;
template <class Param>
using WordFileTestWithParam = WordFileFixture<testing::TestWithParam<Param>>;
