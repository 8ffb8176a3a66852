// Blocks of whole lines that the caller has made (write_lines), as the
// forms write: each goes out in one request, through the same lock, check
// of the name, cut-back and sync as the 128-byte blocks of write_line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "error_numbers.h"
#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_file_test.h"
#include "word_files.h"

namespace {

class WholeLineBlocks : public WordFileTest {
 protected:
  std::vector<Call> calls_after_the_open() const {
    std::vector<Call> calls;
    for (const CallRecord& r : seam.records)
      if (r.call == Call::Flock || r.call == Call::Write || r.call == Call::Fdatasync || r.call == Call::Close)
        calls.push_back(r.call);
    return calls;
  }
};

// `count` lines of ten characters each, from `first` on.
std::string lines(int count, int first = 0) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) bytes += "line" + std::to_string(100000 + i) + "\r\n";
  return bytes;
}

TEST_F(WholeLineBlocks, EachBlockIsOneWriteUnderTheLockAndTheSyncComesBeforeTheClose) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  file.write_line("dog");  // held in the buffer: it goes first
  const std::string big = lines(20000);
  file.write_lines(big);
  file.write_lines("emu\r\n");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\ndog\r\n" + big + "emu\r\n");
  EXPECT_EQ(calls_after_the_open(),
            (std::vector<Call>{Call::Flock, Call::Write, Call::Write, Call::Write, Call::Fdatasync, Call::Close}));
  const std::vector<CallRecord> writes = seam.of(Call::Write);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].arg, 5);
  EXPECT_EQ(writes[1].arg, static_cast<long long>(big.size()));
  EXPECT_EQ(writes[2].arg, 5);
}

// A block the file system takes only in part is cut back to the last line
// end among what went out, whatever the block's size: what the lines before
// it wrote stays, and only whole lines are left.
struct PartCase {
  const char* name;
  long long taken;  // of the second block
  friend void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }
};

const PartCase kParts[] = {
    {"Nothing", 0},
    {"InsideTheFirstLine", 7},
    {"BetweenTheCrAndTheLfOfALine", 12LL * 4000 - 1},
    {"AtALineEnd", 12LL * 4000},
    {"InsideALineFarOn", 12LL * 9000 + 5},
};

class PartBlock : public WholeLineBlocks, public testing::WithParamInterface<PartCase> {};

TEST_P(PartBlock, IsCutBackToItsLastWholeLine) {
  const long long taken = GetParam().taken;
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  const std::string first = lines(6000);
  const std::string second = lines(10000, 6000);
  file.write_lines(first);
  ASSERT_EQ(INOUTRES, 0);
  seam.write_limit = taken;
  file.write_lines(second);
  EXPECT_EQ(INOUTRES, kDiskFull);
  const std::string kept = "cat\r\n" + first + whole_lines_within(second, static_cast<std::size_t>(taken));
  EXPECT_EQ(bytes_of(path_), kept);
  INOUTRES = 0;
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartBlock, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

// The name is asked after before an open's first line: a file put in its
// place meanwhile gets the block, and a reopen that fails names the first
// line's word, as for a line written alone.
TEST_F(WholeLineBlocks, TheNameIsCheckedBeforeTheFirstBlock) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.open_append();
  put_bytes(dir_ / "new.tmp", "dog\r\n");
  std::filesystem::rename(dir_ / "new.tmp", path_);
  file.write_lines("emu\r\ngnu\r\n");
  file.write_lines("yak\r\n");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "dog\r\nemu\r\ngnu\r\nyak\r\n");
  EXPECT_EQ(seam.count(Call::Stat), 1);

  file.open_append();
  put_bytes(dir_ / "new.tmp", "owl\r\n");
  std::filesystem::rename(dir_ / "new.tmp", path_);
  seam.arm(Call::Open, EACCES, seam.count(Call::Open));
  file.write_lines("ant\r\nbee\r\n");
  EXPECT_EQ(INOUTRES, kAccessDenied);
  EXPECT_EQ(failure_reason_line(),
            "lexvocab: cannot open '" + path_ + "' for appending: Permission denied; the word 'ant' was not added\n");
  EXPECT_EQ(bytes_of(path_), "owl\r\n");
}

// A device shows each line as it is written, so it gets a block a line.
TEST_F(WholeLineBlocks, ADeviceGetsALineAWrite) {
  seam.fake_device = true;
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.create();
  file.write_lines("cat\r\ndog\r\n\r\n");
  file.close();
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(bytes_of(path_), "cat\r\ndog\r\n\r\n");
  std::vector<long long> sizes;
  for (const CallRecord& r : seam.of(Call::Write)) sizes.push_back(r.arg);
  EXPECT_EQ(sizes, (std::vector<long long>{5, 5, 2}));
}

TEST_F(WholeLineBlocks, AFileNotOpenForWritingTakesNone) {
  put_bytes(path_, "cat\r\n");
  TextFile file(kFaultyCalls);
  file.bind(path_);
  file.write_lines("emu\r\n");
  EXPECT_EQ(INOUTRES, kNotOpenForOutput);
  INOUTRES = 0;
  file.open_read();
  file.write_lines("emu\r\n");
  EXPECT_EQ(INOUTRES, kNotOpenForOutput);
  file.close();
  EXPECT_EQ(bytes_of(path_), "cat\r\n");
  EXPECT_EQ(seam.count(Call::Write), 0);
}

}  // namespace
