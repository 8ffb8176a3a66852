// Two programs on one word file: a word one of them adds must never be lost
// or overwritten by the other, whatever happens to the file between the
// other's open and its write (another Make, an editor saving by rename, a
// removal).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

std::vector<std::string> add_screen(int room) {
  return screen_of(
      {"There is room for " + std::to_string(room) + " more entries.", "Do you wish to enter another word?"});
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

// The program has opened s.dat for appending and waits for the word.
void asking_for_a_word_on(PtySession& s, const std::string& bytes, int room) {
  put_bytes(s.dir() / "s.dat", bytes);
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("2s\ry");
  ASSERT_TRUE(shows(s, asking_for_a_word(room), {15, 3}));
}

TEST(E2eSharedFile, AFileRenamedOverWhileTheWordIsTypedGetsTheWord) {
  PtySession s;
  ASSERT_NO_FATAL_FAILURE(asking_for_a_word_on(s, "cat\r\n", 199));
  // An editor saves: a new file, renamed over the old name.
  put_bytes(s.dir() / "s.dat.new", "cat\r\nant\r\n");
  ASSERT_EQ(std::rename((s.dir() / "s.dat.new").c_str(), (s.dir() / "s.dat").c_str()), 0);
  s.send("emu\r");
  ASSERT_TRUE(shows(s, add_screen(197), {1, 3})) << "the room counts the word";
  EXPECT_EQ(bytes_of(s.dir() / "s.dat"), "cat\r\nant\r\nemu\r\n");
  s.send("n4");
  EXPECT_TRUE(exits_with(s, 0));
}

struct Gone {
  const char* name;
  void (*make)(const std::filesystem::path& dat);  // what becomes of s.dat
  int status;
  const char* says;  // all of standard error
  friend void PrintTo(const Gone& g, std::ostream* os) { *os << g.name; }
};

// A name that reaches no file leaves the word where it was going; the next
// pass stops at its count and says why. A name that reaches something that
// takes no word stops the write itself, and says which word was not added.
const Gone kGone[] = {
    {"Removed", [](const std::filesystem::path& dat) { ASSERT_EQ(::unlink(dat.c_str()), 0); }, 2,
     "lexvocab: cannot open 's.dat' for reading: No such file or directory\n"},
    {"ReplacedByADirectory",
     [](const std::filesystem::path& dat) {
       ASSERT_EQ(::unlink(dat.c_str()), 0);
       ASSERT_EQ(::mkdir(dat.c_str(), 0755), 0);
     },
     5, "lexvocab: cannot open 's.dat' for appending: Is a directory; the word 'emu' was not added\n"},
};

class E2eNameGone : public testing::TestWithParam<Gone> {};

TEST_P(E2eNameGone, WhileTheWordIsTypedStopsAndSaysWhy) {
  const Gone& g = GetParam();
  const TempDir own;
  SessionOptions o;
  o.stderr_to = own.path() / "stderr";
  PtySession s(o);
  ASSERT_NO_FATAL_FAILURE(asking_for_a_word_on(s, "cat\r\n", 199));
  ASSERT_NO_FATAL_FAILURE(g.make(s.dir() / "s.dat"));
  s.send("emu\r");
  ASSERT_TRUE(exits_with(s, g.status));
  EXPECT_EQ(bytes_of(own.path() / "stderr"), g.says);
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eNameGone, testing::ValuesIn(kGone),
                         [](const testing::TestParamInfo<Gone>& info) { return std::string(info.param.name); });

}  // namespace
