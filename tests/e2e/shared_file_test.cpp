// Two programs on one word file: a word one of them adds must never be lost
// or overwritten by the other, whatever happens to the file between the
// other's open and its write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

std::vector<std::string> add_screen(int room) {
  return screen_of({"There is room for " + std::to_string(room) + " more entries.",
                    "Do you wish to enter another word?"});
}

std::vector<std::string> asking_for_a_word(int room) {
  std::vector<std::string> rows = add_screen(room);
  rows[2] = "Enter a word:";
  return rows;
}

SessionOptions in_dir(const std::filesystem::path& dir) {
  SessionOptions o;
  o.dir = dir;
  return o;
}

// Both programs on the add screen of s.dat in the first one's directory.
void both_adding(PtySession& first, PtySession& second, int room) {
  for (PtySession* s : {&first, &second}) {
    ASSERT_TRUE(shows(*s, menu(), kMenuCursor));
    s->send("2s\r");
    ASSERT_TRUE(shows(*s, add_screen(room), {1, 3}));
  }
}

TEST(E2eSharedFile, TwoProgramsAddingKeepBothWords) {
  PtySession first;
  put_bytes(first.dir() / "s.dat", "cat\r\n");
  PtySession second(in_dir(first.dir()));
  ASSERT_NO_FATAL_FAILURE(both_adding(first, second, 199));

  second.send("y");
  ASSERT_TRUE(shows(second, asking_for_a_word(199), {15, 3}));
  second.send("bbbb\r");
  ASSERT_TRUE(shows(second, add_screen(198), {1, 3}));
  first.send("y");
  ASSERT_TRUE(shows(first, asking_for_a_word(199), {15, 3}));
  first.send("aa\r");
  ASSERT_TRUE(shows(first, add_screen(197), {1, 3}));

  EXPECT_EQ(bytes_of(first.dir() / "s.dat"), "cat\r\nbbbb\r\naa\r\n");
  for (PtySession* s : {&first, &second}) {
    s->send("n4");
    EXPECT_TRUE(exits_with(*s, 0));
  }
}

TEST(E2eSharedFile, AFileMadeAnewMeanwhileGetsTheWordAtItsNewEnd) {
  PtySession adding;
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "word" + std::to_string(i) + "\r\n";
  put_bytes(adding.dir() / "s.dat", ten);
  ASSERT_TRUE(shows(adding, menu(), kMenuCursor));
  adding.send("2s\r");
  ASSERT_TRUE(shows(adding, add_screen(190), {1, 3}));

  PtySession making(in_dir(adding.dir()));
  ASSERT_TRUE(shows(making, menu(), kMenuCursor));
  making.send("1s\rx\r");
  ASSERT_TRUE(shows(making, screen_of({"Entry number 1: x", "", "Do you want to enter any more?"}), {32, 3}));
  making.send("n");
  ASSERT_TRUE(shows(making, menu(), kMenuCursor));
  EXPECT_EQ(bytes_of(adding.dir() / "s.dat"), "x\r\n");

  adding.send("yemu\r");
  ASSERT_TRUE(shows(adding, add_screen(198), {1, 3}));
  EXPECT_EQ(bytes_of(adding.dir() / "s.dat"), "x\r\nemu\r\n");
  for (PtySession* s : {&adding, &making}) {
    s->send(s == &adding ? "n4" : "4");
    EXPECT_TRUE(exits_with(*s, 0));
  }
}

}  // namespace
