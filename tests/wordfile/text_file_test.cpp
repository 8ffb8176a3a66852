// The word file's bytes and the reading, writing and appending rules, on
// real files in a private temporary directory.

#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faulty_calls.h"
#include "runtime.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

std::string rep(char c, std::size_t n) { return std::string(n, c); }
std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
// Every byte from 128 to 255, and the control bytes that are no line end.
std::string high_and_control_bytes() {
  std::string s;
  for (int b = 128; b <= 255; ++b) s += static_cast<char>(b);
  // The length 6 is given because the literal starts with a zero byte: built from the pointer
  // alone the string would be empty. CR, LF and the end mark 0x1A are left out, so the result can
  // stand as one line of 128 + 6 = 134 bytes, longer than a 128-byte block and still under the 255
  // a line keeps.
  s += std::string("\x00\x09\x0b\x0c\x1b\x7f", 6);
  return s;
}

// Lines of every length from 0 to 20, each ended by CR LF: across them a
// line end falls at every place of an eight-byte step and of a block.
std::string lines_of_every_length() {
  std::string s;
  // The letter changes with the length (no letters, "b", "cc", up to twenty of 'u'), so a byte
  // that lands in the wrong line shows in the comparison. The whole is 210 letters and 21 line
  // ends, 252 bytes.
  for (std::size_t n = 0; n <= 20; ++n) s += rep(static_cast<char>('a' + n), n) + "\r\n";
  return s;
}
// What reading lines_of_every_length must give; the two loops have to keep the same range and
// letters.
std::vector<std::string> every_length() {
  std::vector<std::string> lines;
  for (std::size_t n = 0; n <= 20; ++n) lines.push_back(rep(static_cast<char>('a' + n), n));
  return lines;
}

using TextFileTest = WordFileTest;

// --- Reading -----------------------------------------------------------

struct ReadCase {
  // Becomes the end of the test's name through the generator below, so it must be unique among the
  // cases and made of letters and digits. PrintTo shows it in place of the raw bytes.
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

using ReadRules = WordFileTestWithParam<ReadCase>;

TEST_P(ReadRules, LinesAsTheWorkflowsReadThem) {
  const ReadCase& c = GetParam();
  const std::string path = dir_ / "words.dat";
  put_bytes(path, c.bytes);
  TextFile file;
  file.bind(path);
  file.open_read();
  ASSERT_EQ(INOUTRES, 0);

  std::vector<std::string> lines;
  ShortString<255> line;
  for (;;) {
    const bool at_end = file.at_eof();
    // Asking may fetch a block but must not consume a byte, so a second question right after the
    // first has to agree with it.
    ASSERT_EQ(file.at_eof(), at_end) << "asking again changed the answer";
    if (at_end) break;
    file.read_line(line);
    lines.emplace_back(line.view());
    // When at_eof is false there is a byte to take, so a line uses up at least one. More lines
    // than bytes means the position stands still, and the assertion ends what would otherwise be
    // an endless loop.
    ASSERT_LE(lines.size(), c.bytes.size()) << "reading does not advance";
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_TRUE(file.at_eof());
  EXPECT_EQ(INOUTRES, 0);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
}

// The lines as --list reads them: the reads fill a larger block of their
// own, and the plain lines it holds are taken a stretch of at most `most`
// bytes at a time; any other line is read alone.
struct Stretched {
  std::vector<std::string> lines;
  // Counts the lines that came through read_line because take_plain_lines gave nothing.
  std::size_t read_alone = 0;
};
Stretched read_in_stretches(const std::string& path, std::size_t block, std::size_t most) {
  Stretched got;
  // Declared before the file, so it is destroyed after it: the reads fill this memory for as long
  // as the file object lives.
  std::vector<std::uint8_t> blocks(block);
  TextFile file;
  file.read_in(blocks);
  file.bind(path);
  file.open_read();
  EXPECT_EQ(INOUTRES, 0);
  ShortString<255> line;
  // The bound on the lines ends the loop if reading stops advancing. The checks in this function
  // are EXPECTs because an ASSERT returns without a value and so does not compile in a function
  // that returns one.
  while (!file.at_eof() && got.lines.size() < 100000) {
    // The 255 matches the capacity of the ShortString above. Lines from a stretch are recorded
    // whole, so a longer line handed out here would differ from the cut one that read_line gives.
    const std::span<const std::uint8_t> plain = file.take_plain_lines(most, 255);
    std::string_view rest(reinterpret_cast<const char*>(plain.data()), plain.size());
    EXPECT_LE(rest.size(), most);
    EXPECT_TRUE(rest.empty() || rest.ends_with("\r\n")) << "a stretch ends at a line end";
    // Walks the stretch one CR LF at a time: with "cat\r\ndog\r\n" the first end is 3, "cat" is
    // copied out and 5 bytes are dropped, which leaves "dog\r\n". The copies do not depend on the
    // block, which later reads fill again.
    for (std::size_t end = rest.find("\r\n"); !rest.empty(); end = rest.find("\r\n")) {
      got.lines.emplace_back(rest.substr(0, end));
      // A lone LF is ordinary data to read_line, yet a line that holds one must not come in a
      // stretch either; the same goes for a lone CR, which would split the line in two.
      EXPECT_EQ(got.lines.back().find_first_of(std::string("\r\n\x1a", 3)), std::string::npos)
          << "a plain line holds no line end and no end mark";
      rest.remove_prefix(end + 2);
    }
    // An empty stretch does not mean the end of the file: the next line may be too long for the
    // room or hold a special byte. Reading it alone makes the loop advance. With a limit of 16,
    // for example, a line of 20 letters takes 22 bytes with its line end and has to come this way.
    if (plain.empty()) {
      file.read_line(line);
      got.lines.emplace_back(line.view());
      ++got.read_alone;
    }
  }
  EXPECT_EQ(INOUTRES, 0);
  file.close();
  return got;
}

TEST_P(ReadRules, TheSameLinesInLargeBlocksAndPlainStretches) {
  const ReadCase& c = GetParam();
  const std::string path = dir_ / "words.dat";
  put_bytes(path, c.bytes);
  // Blocks and stretches that end at every kind of place in the cases.
  const std::pair<std::size_t, std::size_t> sizes[] = {
      {16, 16}, {100, 40}, {300, 1000}, {std::size_t{128} * 1024, 4096}};
  // The stretch limit is in turn equal to the block, smaller than it, larger than it, and far
  // smaller than a block that holds any of the cases whole. The lines must not depend on these
  // sizes.
  for (const auto& [block, most] : sizes)
    EXPECT_EQ(read_in_stretches(path, block, most).lines, c.lines) << "block " << block << ", stretch " << most;
}

// Lines of every length from 240 to 260 between short ones: those too long
// to keep whole are cut as ever, wherever they fall.
std::string lines_near_the_longest() {
  std::string s;
  // The short line after a long one shows that skipping the rest of a cut line stops at its line
  // end and takes nothing from the next.
  for (std::size_t n = 240; n <= 260; ++n) s += "cat\r\n" + rep('x', n) + "\r\n";
  return s;
}
std::vector<std::string> kept_lines_near_the_longest() {
  std::vector<std::string> lines;
  for (std::size_t n = 240; n <= 260; ++n) {
    lines.emplace_back("cat");
    // Lengths 240 to 255 come back whole and 256 to 260 come back as 255 letters.
    lines.push_back(rep('x', std::min<std::size_t>(n, 255)));
  }
  return lines;
}

// The count must equal the number of lines before the mark in the case CtrlZAfterManyLines.
std::vector<std::string> many_emus() { return std::vector<std::string>(40, "emu"); }

// CR ends a line and takes one LF behind it along; an LF without a CR before it is data. So
// "cat\r\r\ndog" holds an empty line, and 100 times "word\n" is one line of 500 bytes, of which
// 255, or 51 times five, are kept. A mark ends the file wherever it stands, even between CR and LF
// or in the skipped part of a long line. The cases with 127 letters put the CR at offset 127, the
// last byte of a 128-byte block, so that the LF has to be looked for in the next one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadRules,
    testing::Values(ReadCase{"Empty", "", {}}, ReadCase{"CrLfLines", "cat\r\ndog\r\n", {"cat", "dog"}},
                    ReadCase{"LastLineWithoutLineEnd", "cat\r\ndog", {"cat", "dog"}},
                    ReadCase{"OnlyALineEnd", "\r\n", {""}},
                    ReadCase{"CrOnlyLines", "cat\rdog\remu\r", {"cat", "dog", "emu"}},
                    ReadCase{"LfOnlyLinesAreOneLine", "cat\ndog\nemu\n", {"cat\ndog\nemu\n"}},
                    ReadCase{"LfOnlyLinesKeepFirst255Bytes", times("word\n", 100), {times("word\n", 51)}},
                    ReadCase{"LfThenCr", "cat\n\rdog", {"cat\n", "dog"}},
                    ReadCase{"Line300ThenNext", rep('x', 300) + "\r\nnext\r\n", {rep('x', 255), "next"}},
                    ReadCase{"Line255ThenNext", rep('y', 255) + "\r\nnext", {rep('y', 255), "next"}},
                    ReadCase{"Line256CrOnlyThenNext", rep('y', 256) + "\rnext", {rep('y', 255), "next"}},
                    ReadCase{"TwoLineEndsInARow", "cat\r\n\r\ndog\r\n", {"cat", "", "dog"}},
                    ReadCase{"LineEndFirst", "\r\ndog", {"", "dog"}},
                    ReadCase{"CrCrLf", "cat\r\r\ndog", {"cat", "", "dog"}},
                    ReadCase{"CtrlZLastByte", "cat\r\ndog\r\n\x1a", {"cat", "dog"}}, ReadCase{"OnlyCtrlZ", "\x1a", {}},
                    ReadCase{"CtrlZInsideLastLine", "cat\r\ndo\x1ag\r\nemu\r\n", {"cat", "do"}},
                    ReadCase{"CtrlZBetweenCrAndLf", "cat\r\x1a\ndog", {"cat"}},
                    ReadCase{"CtrlZJustBeforeACrInOneStep", "cat\r\ndo\x1a\r\nemu\r\n", {"cat", "do"}},
                    ReadCase{"EveryLineLengthUpTo20", lines_of_every_length(), every_length()},
                    ReadCase{"CtrlZFartherBack", "cat\r\n\x1a" + times("emu\r\n", 40), {"cat"}},
                    ReadCase{"CtrlZInSkippedRestOfLongLine", rep('x', 300) + "\x1a" + "dog\r\n", {rep('x', 255)}},
                    ReadCase{"CrLfSplitAcrossBlocks", rep('a', 127) + "\r\n" + "dog\r\n", {rep('a', 127), "dog"}},
                    ReadCase{"CrEndsBlockNoLf", rep('a', 127) + "\r" + "dog", {rep('a', 127), "dog"}},
                    ReadCase{"LfStartsSecondBlockAlone", rep('a', 128) + "\ndog", {rep('a', 128) + "\ndog"}},
                    ReadCase{"LfAloneAmongCrLfLines", "cat\r\nd\nog\r\nemu\r\n", {"cat", "d\nog", "emu"}},
                    ReadCase{"CrAloneAmongCrLfLines", "cat\r\ncat\r\nd\rog\r\n", {"cat", "cat", "d", "og"}},
                    ReadCase{"CtrlZAfterManyLines", times("emu\r\n", 40) + "\x1a\r\n", many_emus()},
                    ReadCase{"LinesNear255", lines_near_the_longest(), kept_lines_near_the_longest()},
                    ReadCase{"HighAndControlBytesUnchanged",
                             high_and_control_bytes() + "\r\n\xff\x80",
                             {high_and_control_bytes(), "\xff\x80"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Plain lines go in stretches: a file of them in one block needs no line
// read alone, and one cut into stretches by the room given needs none
// either.
TEST_F(TextFileTest, PlainLinesAreTakenInStretches) {
  const std::string path = dir_ / "words.dat";
  put_bytes(path, times("word\r\n", 1000) + lines_of_every_length());
  std::vector<std::string> expected(1000, "word");
  for (const std::string& line : every_length()) expected.push_back(line);
  // The file is 6000 + 252 = 6252 bytes and fits in the block. A limit of 64 takes ten six-byte
  // lines at a time and still has room for the longest line, 22 bytes; the other limit is larger
  // than the file.
  for (const std::size_t most : {std::size_t{64}, std::size_t{100000}}) {
    const Stretched got = read_in_stretches(path, std::size_t{128} * 1024, most);
    EXPECT_EQ(got.lines, expected);
    EXPECT_EQ(got.read_alone, 0u) << "stretch " << most;
  }
}

TEST_F(TextFileTest, AtEofAtAnEndMarkTakesNothing) {
  const std::string path = dir_ / "w.dat";
  // The literal is split because 'd' is a hex digit and would otherwise be read as part of the
  // escape.
  put_bytes(path,
            "cat\x1a"
            "dog");
  TextFile file;
  file.bind(path);
  file.open_read();
  EXPECT_FALSE(file.at_eof());
  EXPECT_FALSE(file.at_eof());
  ShortString<255> line;
  file.read_line(line);
  EXPECT_EQ(line, "cat");  // the two questions took nothing
  EXPECT_TRUE(file.at_eof());
  EXPECT_TRUE(file.at_eof());
  // Old text in the destination shows that a read at the mark empties it and does not just leave
  // it alone.
  line = "stale";
  file.read_line(line);  // at the mark a read gives an empty line and stays put
  EXPECT_EQ(line, "");
  EXPECT_TRUE(file.at_eof());
  EXPECT_EQ(INOUTRES, 0);
  file.close();
}

TEST_F(TextFileTest, SmallDestinationKeepsItsCapacityAndSkipsTheRest) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "catapult\r\ndo\r\nemu");
  TextFile file;
  file.bind(path);
  file.open_read();
  // This form of read_line returns the number of bytes stored, and the checks build their strings
  // from that count. Of "catapult" three letters are kept; the other five and the line end are
  // skipped, so the next read starts at "do".
  char dest[3];
  EXPECT_EQ(file.read_line(std::span<char>(dest)), 3u);
  EXPECT_EQ(std::string(dest, 3), "cat");
  EXPECT_EQ(file.read_line(std::span<char>(dest)), 2u);
  EXPECT_EQ(std::string(dest, 2), "do");
  ShortString<1> one;
  file.read_line(one);
  EXPECT_EQ(one, "e");
  // The last line has no line end, so skipping the rest of "emu" runs up to the end of the file.
  EXPECT_TRUE(file.at_eof());
  file.close();
}

// Blocks are fetched only when a character is needed: after k lines of six
// bytes, exactly the blocks covering those bytes have been read, and asking
// at end of file fetches the block holding the next byte.
TEST_F(TextFileTest, ReadsBlocksOnlyWhenACharacterIsNeeded) {
  const std::string path = dir_ / "w.dat";
  const int kLines = 50;
  put_bytes(path, times("abcd\r\n", kLines));
  // With kFaultyCalls the file's system calls are recorded in seam, where the test counts them.
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_read();
  EXPECT_EQ(seam.count(Call::Read), 0) << "opening reads nothing";
  ShortString<255> line;
  for (int k = 1; k <= kLines; ++k) {
    ASSERT_FALSE(file.at_eof());
    EXPECT_EQ(seam.count(Call::Read), (6 * (k - 1)) / 128 + 1) << "before line " << k;
    file.read_line(line);
    ASSERT_EQ(line, "abcd");
    EXPECT_EQ(seam.count(Call::Read), (6 * k + 127) / 128) << "after line " << k;
  }
  EXPECT_TRUE(file.at_eof());
  // arg is the size asked for, not the size received: the file has 300 bytes, so its third block
  // brings just 44, but the request is for 128 all the same.
  for (const CallRecord& r : seam.of(Call::Read)) EXPECT_EQ(r.arg, 128);
  file.close();
}

// --- Writing -----------------------------------------------------------

TEST_F(TextFileTest, CatAndDogMakeTenBytesAndEmuAppendsFive) {
  const std::string path = dir_ / "animals.dat";
  TextFile file;
  file.bind(path);
  file.create();
  file.write_line("cat");
  file.write_line("dog");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  // Spelled in hex so that the line end is seen to be the two bytes 0D 0A.
  EXPECT_EQ(bytes_of(path), std::string("\x63\x61\x74\x0D\x0A\x64\x6F\x67\x0D\x0A"));

  file.bind(path);
  file.open_append();
  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path), std::string("\x63\x61\x74\x0D\x0A\x64\x6F\x67\x0D\x0A\x65\x6D\x75\x0D\x0A"));

  file.bind(path);
  file.open_read();
  EXPECT_EQ(lines_of(file), (std::vector<std::string>{"cat", "dog", "emu"}));
  file.close();
}

TEST_F(TextFileTest, FileReceivesWholeBlocksAndTheRestOnlyAtClose) {
  const std::string path = dir_ / "w.dat";
  TextFile file;
  file.bind(path);
  file.create();
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    // The lengths run through 0 to 22 in mixed order, so block borders fall at different places in
    // the lines.
    const std::string word = rep(static_cast<char>('a' + i % 26), static_cast<std::size_t>((i * 7) % 23));
    file.write_line(word);
    expected += word + "\r\n";
    // The size rounded down to whole blocks. After i = 8 there are 109 bytes and the file is still
    // empty; i = 9 adds 17 letters and a line end, which makes exactly 128, and the file must have
    // them at once and not at the next write.
    ASSERT_EQ(size_of(path), static_cast<long long>(expected.size() / 128 * 128)) << "after word " << i;
  }
  ASSERT_NE(expected.size() % 128, 0u);  // there is a rest for close to send
  file.close();
  EXPECT_EQ(bytes_of(path), expected);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(TextFileTest, WritesGoOutInSingleRequestsOfOneBlock) {
  const std::string path = dir_ / "w.dat";
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  for (int i = 0; i < 30; ++i) file.write_line("0123456789");  // 360 bytes
  file.close();
  const auto writes = seam.of(Call::Write);
  ASSERT_EQ(writes.size(), 3u);
  // 30 lines of 12 bytes are 360 bytes: two full blocks while writing, and the remaining 104 at
  // close.
  EXPECT_EQ(writes[0].arg, 128);
  EXPECT_EQ(writes[1].arg, 128);
  EXPECT_EQ(writes[2].arg, 360 - 256);
  EXPECT_EQ(bytes_of(path), times("0123456789\r\n", 30));
}

TEST_F(TextFileTest, EmptyWordIsALineEndAndNoEndMarkIsWritten) {
  const std::string path = dir_ / "w.dat";
  TextFile file;
  file.bind(path);
  file.create();
  file.write_line("");
  // Split for the same reason as above, since 'b' and 'e' are hex digits. The byte above 127 must
  // reach the file unchanged.
  file.write_line(
      "\xe4"
      "ber");
  file.close();
  EXPECT_EQ(bytes_of(path),
            "\r\n\xe4"
            "ber\r\n");
}

TEST_F(TextFileTest, CreateEmptiesAnExistingFileAtOnce) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "old words\r\n");
  TextFile file;
  file.bind(path);
  file.create();
  EXPECT_EQ(file.state(), TextFile::State::Writing);
  // Checked before anything is written or closed: the old words are gone from the moment of the
  // open.
  EXPECT_EQ(size_of(path), 0);
  file.close();
  EXPECT_EQ(size_of(path), 0);
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(TextFileTest, SuccessLeavesInoutresUntouched) {
  const std::string path = dir_ / "w.dat";
  INOUTRES = 77;  // whatever was there stays; only failures write it
  TextFile file;
  file.bind(path);
  file.create();
  // 240 bytes, so one block goes out during the loop and 112 bytes at close; both ways of writing
  // must leave INOUTRES alone.
  for (int i = 0; i < 20; ++i) file.write_line("0123456789");
  file.close();
  // There is no new bind here: a closed file keeps its name and can be opened again in another
  // mode.
  file.open_read();
  EXPECT_EQ(lines_of(file).size(), 20u);
  file.close();
  file.open_append();
  file.write_line("x");
  file.close();
  EXPECT_EQ(INOUTRES, 77);
}

// --- Binding and states ------------------------------------------------

TEST_F(TextFileTest, BindKeepsTheFirst79Characters) {
  const std::string dir = dir_.path().string() + "/";
  // Keeps the unsigned subtraction below from wrapping and leaves at least eight letters for the
  // name, so that the cut at 79 falls inside ".dat" and not in the directory.
  ASSERT_LT(dir.size(), 70u);
  const std::string path = dir + rep('n', 81 - dir.size() - 4) + ".dat";  // 81 characters
  TextFile file;
  file.bind(path);
  EXPECT_EQ(file.name(), path.substr(0, 79));
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  file.create();
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(size_of(path.substr(0, 79)), 0);  // ends in ".d"
  // Nothing was made under the full name; the shortened one is the file that was opened.
  EXPECT_EQ(size_of(path), -1);
}

TEST_F(TextFileTest, BindForgetsAnOpenFileWithoutWritingOrClosingIt) {
  const std::string path = dir_ / "w.dat";
  const std::vector<int> before = open_descriptors();
  TextFile file;
  file.bind(path);
  file.create();
  file.write_line("cat");
  file.bind(path);
  EXPECT_EQ(file.state(), TextFile::State::Closed);
  EXPECT_EQ(size_of(path), 0) << "the buffer was not written out";
  std::vector<int> left;
  // set_difference needs both lists in ascending order. What remains is the descriptor that the
  // second bind left open.
  std::ranges::set_difference(open_descriptors(), before, std::back_inserter(left));
  ASSERT_EQ(left.size(), 1u) << "the descriptor is still open";
  // The file object no longer knows this descriptor, so the test closes it itself; otherwise it
  // would stay open for the tests that follow in the same process.
  posix_file_calls().close(left[0]);
}

TEST_F(TextFileTest, WrongStateStepsFailAndTouchNothing) {
  const std::string path = dir_ / "w.dat";
  put_bytes(path, "cat\r\n");
  TextFile file;
  file.bind(path);

  // Closing a file that is not open gives 103, reading or asking for the end when not reading
  // gives 104, and writing when not writing gives 105. INOUTRES is set back to 0 after each
  // failure because a later success would not clear it, and the old number would be taken for a
  // new one.
  file.close();
  EXPECT_EQ(INOUTRES, 103);
  INOUTRES = 0;
  // The answer is true when the file is not open for reading, so a loop that runs until the end of
  // the file stops and does not spin on the failure.
  EXPECT_TRUE(file.at_eof());
  EXPECT_EQ(INOUTRES, 104);
  INOUTRES = 0;
  file.write_line("dog");
  EXPECT_EQ(INOUTRES, 105);
  INOUTRES = 0;

  file.open_read();
  file.write_line("dog");
  EXPECT_EQ(INOUTRES, 105);
  INOUTRES = 0;
  file.close();

  file.open_append();
  char dest[8];
  EXPECT_EQ(file.read_line(std::span<char>(dest)), 0u);
  EXPECT_EQ(INOUTRES, 104);
  INOUTRES = 0;
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  // Neither "dog" got through, and the open for appending that was closed again added nothing.
  EXPECT_EQ(bytes_of(path), "cat\r\n");
}

TEST_F(TextFileTest, OpeningWhileOpenClosesTheOldFileFirst) {
  const std::string path = dir_ / "w.dat";
  const int fd = lowest_free_fd();
  TextFile file;
  file.bind(path);
  file.create();
  file.write_line("cat");
  // "cat\r\n" is far short of a block and is still in the buffer. It must be written and the old
  // descriptor closed before the reading starts, or the line would be missing below.
  file.open_read();  // the buffered line goes out first
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Reading);
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"cat"});
  file.close();
  // The lowest free number is the same as at the start, so neither of the two opens left its
  // descriptor behind.
  EXPECT_EQ(lowest_free_fd(), fd);
}

// --- Appending ---------------------------------------------------------

struct AppendCase {
  const char* name;
  std::string before;
  const char* word;  // null: nothing is written
  // The whole file after close, including the word and its line end when there is one.
  std::string after;
  friend void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }
};

using AppendRules = WordFileTestWithParam<AppendCase>;

TEST_P(AppendRules, FindsTheEndAndWritesThere) {
  const AppendCase& c = GetParam();
  const std::string path = dir_ / "w.dat";
  put_bytes(path, c.before);
  TextFile file;
  file.bind(path);
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Writing);
  const std::size_t written = c.word ? std::string(c.word).size() + 2 : 0;
  // Taking the word and its CR LF off the final size gives the size right after the open. For
  // MarkAsLastByte that is 15 - 5 = 10: the file had 11 bytes, and the mark is gone before
  // anything is written.
  EXPECT_EQ(size_of(path), static_cast<long long>(c.after.size() - written)) << "the cut is made at the open";
  if (c.word) file.write_line(c.word);
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path), c.after);
}

// The search covers the last 128 bytes, and the first mark found there is where the file is cut.
// Two cases stand on its border, both with files of 200 bytes, whose tail starts at offset 72: a
// mark at 72 is cut with all that follows, a mark at 71 stays. A mark farther back is kept
// although reading would stop there, so words appended behind it are not seen by read_line. No
// line end is added to an unended last line, so "dog" and "emu" become one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, AppendRules,
    testing::Values(AppendCase{"NoMark", "cat\r\ndog\r\n", "emu", "cat\r\ndog\r\nemu\r\n"},
                    AppendCase{"EmptyFile", "", "emu", "emu\r\n"},
                    AppendCase{"MarkAsLastByte", "cat\r\ndog\r\n\x1a", "emu", "cat\r\ndog\r\nemu\r\n"},
                    AppendCase{"MarkWithBytesBehindNothingWritten", "cat\r\ndo\x1ag\r\n", nullptr, "cat\r\ndo"},
                    AppendCase{"OnlyAMarkNothingWritten", "\x1a", nullptr, ""},
                    AppendCase{"FirstOfTwoMarksInTail",
                               "cat\r\n\x1a"
                               "dog\x1a",
                               "emu", "cat\r\nemu\r\n"},
                    AppendCase{"MarkFartherBackIsKept", "cat\r\n\x1a" + times("dog\r\n", 40), "emu",
                               "cat\r\n\x1a" + times("dog\r\n", 40) + "emu\r\n"},
                    AppendCase{"MarkAtFirstByteOfTail", rep('a', 72) + "\x1a" + rep('b', 127), "emu",
                               rep('a', 72) + "emu\r\n"},
                    AppendCase{"MarkJustBeforeTailIsKept", rep('a', 71) + "\x1a" + rep('b', 128), "emu",
                               rep('a', 71) + "\x1a" + rep('b', 128) + "emu\r\n"},
                    AppendCase{"FarMarkKeptTailMarkCut", "cat\x1a" + rep('b', 200) + "\x1atail", "emu",
                               "cat\x1a" + rep('b', 200) + "emu\r\n"},
                    AppendCase{"JoinsAnUnendedLastLine", "cat\r\ndog", "emu", "cat\r\ndogemu\r\n"},
                    AppendCase{"NothingWrittenNoMark", "cat\r\ndog\r\n", nullptr, "cat\r\ndog\r\n"}),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, AppendReadsOnlyTheLastBlockOfALargeFile) {
  const std::string path = dir_ / "big.dat";
  const FileOffset size = FileOffset{1} << 30;  // sparse: costs no disk
  // The file is prepared through the real calls, so that seam records just what TextFile does.
  const FileCalls& real = posix_file_calls();
  {
    const int fd = real.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(real.lseek(fd, 4096, SEEK_SET), 4096);
    ASSERT_EQ(real.write(fd, "\x1a", 1), 1);  // far back: stays
    const std::string tail =
        "last\r\n\x1a"
        "gone";
    // Places the 11 bytes of the tail so that the file ends exactly at size.
    const FileOffset at = size - static_cast<FileOffset>(tail.size());
    ASSERT_EQ(real.lseek(fd, at, SEEK_SET), at);
    ASSERT_EQ(real.write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    real.close(fd);
  }
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_append();
  ASSERT_EQ(INOUTRES, 0);

  const auto reads = seam.of(Call::Read);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].offset, size - 128);
  EXPECT_EQ(reads[0].arg, 128);
  EXPECT_EQ(reads[0].result, 128);
  // No seek may land before the last block; a search from the start would pass the mark at 4096
  // and cut there.
  for (const CallRecord& r : seam.of(Call::Lseek)) EXPECT_GE(r.result, size - 128);
  // "gone" is 4 bytes and the mark before it is 1, so the cut is at size - 5.
  const FileOffset cut = size - 4 - 1;  // at the mark before "gone"
  const auto cuts = seam.of(Call::Ftruncate);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].arg, cut);

  file.write_line("emu");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  // The new line is 5 bytes, as many as were cut, so the file is back at its old size. The size
  // alone therefore does not show that the tail was replaced; the bytes read back below do.
  EXPECT_EQ(size_of(path), static_cast<long long>(cut) + 5);
  const auto writes = seam.of(Call::Write);
  ASSERT_EQ(writes.size(), 1u);
  // The write goes at the end whatever the position the search left.
  const auto opens = seam.of(Call::Open);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_NE(opens[0].arg & O_APPEND, 0);
  const int fd = real.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  char back[11] = {};
  // Six bytes before the cut is the start of "last\r\n"; with the five of "emu\r\n" behind it that
  // makes the 11 bytes read.
  ASSERT_EQ(real.lseek(fd, cut - 6, SEEK_SET), cut - 6);
  ASSERT_EQ(real.read(fd, back, 11), 11);
  char far = 0;
  ASSERT_EQ(real.lseek(fd, 4096, SEEK_SET), 4096);
  ASSERT_EQ(real.read(fd, &far, 1), 1);
  real.close(fd);
  EXPECT_EQ(std::string(back, 11), "last\r\nemu\r\n");
  EXPECT_EQ(far, '\x1a');
}

// --- Character devices -------------------------------------------------

TEST_F(TextFileTest, DeviceGetsEachLineAtItsEnd) {
  const std::string path = dir_ / "dev";
  // The file is taken for a character device, while its bytes land in the temporary directory
  // where bytes_of can look at them.
  seam.fake_device = true;
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("cat");
  // Five bytes do not fill a block, yet they are already out before close.
  EXPECT_EQ(bytes_of(path), "cat\r\n");
  file.write_line("dog");
  EXPECT_EQ(bytes_of(path), "cat\r\ndog\r\n");
  file.close();
  // One write for each line; close finds the buffer empty and adds none.
  EXPECT_EQ(seam.count(Call::Write), 2);
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(TextFileTest, DeviceTakingPartOfALineIsNoFailure) {
  const std::string path = dir_ / "dev";
  seam.fake_device = true;
  // A write takes at most three bytes. Of "catdog\r\n" just "cat" arrives, and the rest is
  // dropped, neither tried again nor put before the next line; "emu\r\n" then loses its line end
  // in the same way, which gives "catemu".
  seam.write_limit = 3;
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.create();
  file.write_line("catdog");
  EXPECT_EQ(INOUTRES, 0);
  file.write_line("emu");  // the buffer started empty again
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path), "catemu");
}

TEST_F(TextFileTest, DeviceAppendSkipsTheSearchForTheEnd) {
  const std::string path = dir_ / "dev";
  put_bytes(path, "cat\x1a");
  seam.fake_device = true;
  TextFile file(kFaultyCalls);
  file.bind(path);
  file.open_append();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(file.state(), TextFile::State::Writing);
  EXPECT_EQ(seam.count(Call::Read), 0);
  EXPECT_EQ(seam.count(Call::Lseek), 0);
  EXPECT_EQ(seam.count(Call::Ftruncate), 0);
  file.close();
  // On an ordinary file the mark would have been cut off by the open; on a device it stays, since
  // nothing is read, sought or cut.
  EXPECT_EQ(bytes_of(path), "cat\x1a");
}

}  // namespace
