// The plain reason the word file notes for a failed request: the request in
// words, the file's name as the file system got it, and the system's reason.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "faulty_calls.h"
#include "runtime.h"
#include "text_file.h"
#include "word_files.h"

namespace {

// Each row pairs an action on a bound file with the exact sentence that failure_reason_line must
// give afterwards. The parameterized test resets the shared seam and INOUTRES, binds a TextFile
// over kFaultyCalls to the row's name, runs the action and compares the whole line. Rows arm their
// faults inside the action because that reset comes first. The last test uses a default TextFile
// instead, to see which spelling of the name is quoted.
struct Reason {
  const char* name;
  std::string file;  // in the test's directory
  std::function<void(TextFile&, const TempDir&)> act;
  std::string says;  // after "lexvocab: cannot ", with NAME for the path
  friend void PrintTo(const Reason& r, std::ostream* os) { *os << r.name; }
};

// A block is 128 bytes, so 130 characters make write_line itself write, and the row meets its
// fault without a close.
const std::string kLong(130, 'x');  // a line that fills a block

const Reason kReasons[] = {
    {"OpenForReadingAMissingFile", "wrods.dat", [](TextFile& f, const TempDir&) { f.open_read(); },
     "open 'NAME' for reading: No such file or directory"},
    {"OpenForAppendingAMissingFile", "wrods.dat", [](TextFile& f, const TempDir&) { f.open_append(); },
     "open 'NAME' for appending: No such file or directory"},
    {"CreateInAMissingDirectory", "nodir/w.dat", [](TextFile& f, const TempDir&) { f.create(); },
     "create 'NAME': No such file or directory"},
    {"ADirectory", "sub.dat",
     [](TextFile& f, const TempDir& d) {
       ASSERT_TRUE(std::filesystem::create_directory(d / "sub.dat"));
       f.open_read();
     },
     "open 'NAME' for reading: Is a directory"},
    {"AFailedRead", "w.dat",
     [](TextFile& f, const TempDir& d) {
       put_bytes(d / "w.dat", "cat\r\n");
       f.open_read();
       // Armed after open_read so that the open succeeds; at_eof has to read to answer, and that
       // read fails.
       seam.arm(Call::Read, EIO);
       f.at_eof();
     },
     "read 'NAME': Input/output error"},
    {"AFailedWrite", "w.dat",
     [](TextFile& f, const TempDir&) {
       f.create();
       seam.arm(Call::Write, ENOSPC);
       f.write_line(kLong);
     },
     "write to 'NAME': No space left on device"},
    {"AWriteTakenInPart", "w.dat",
     [](TextFile& f, const TempDir&) {
       f.create();
       // "cat" with CR LF is 5 bytes, less than a block, so the short write happens in the flush
       // that close makes.
       seam.write_limit = 1;
       f.write_line("cat");
       f.close();
     },
     "write to 'NAME': the file system took only part of a block (disk full?)"},
    {"AFailedCloseAfterAFailedFlushSaysTheLast", "w.dat",
     [](TextFile& f, const TempDir&) {
       f.create();
       seam.write_limit = 1;
       // The last argument is how many Close calls pass before the fault, so the count so far
       // makes the next one fail. The flush fails first, and the close's reason must replace the
       // flush's.
       seam.arm(Call::Close, EIO, seam.count(Call::Close));
       f.write_line("cat");
       f.close();
     },
     "close 'NAME': Input/output error"},
    {"CloseWhenNotOpen", "w.dat", [](TextFile& f, const TempDir&) { f.close(); }, "close 'NAME': it is not open"},
    {"ReadWhenNotOpen", "w.dat", [](TextFile& f, const TempDir&) { f.at_eof(); },
     "read 'NAME': it is not open for reading"},
    {"WriteWhenNotOpen", "w.dat", [](TextFile& f, const TempDir&) { f.write_line("cat"); },
     "write to 'NAME': it is not open for writing"},
};

class FailureReason : public testing::TestWithParam<Reason> {};

TEST_P(FailureReason, NamesTheRequestTheFileAndWhy) {
  const Reason& r = GetParam();
  TempDir dir;
  seam = Seam{};
  INOUTRES = 0;
  // A stale note goes in first, so a request that fails without noting its own reason cannot match
  // by chance.
  note_failure_reason({"not", ""}, "reached", 0, "the note before the test");
  TextFile file(kFaultyCalls);
  file.bind(dir / r.file);
  r.act(file, dir);
  EXPECT_NE(INOUTRES, 0) << "the request did not fail";
  std::string want = "lexvocab: cannot " + r.says + "\n";
  // Only the first NAME is replaced, and a row without one would make replace throw.
  want.replace(want.find("NAME"), 4, dir / r.file);
  EXPECT_EQ(failure_reason_line(), want);
  if (file.state() != TextFile::State::Closed) file.bind("");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureReason, testing::ValuesIn(kReasons),
                         [](const testing::TestParamInfo<Reason>& info) { return std::string(info.param.name); });

TEST(FailureReasonName, IsTheNameTheFileSystemGot) {
  TempDir dir;
  INOUTRES = 0;
  TextFile file;
  // This must come before bind, which is where the spelling is made.
  file.use_utf8_names(true);
  file.bind(dir / "caf\x82.dat");
  file.open_read();
  EXPECT_EQ(INOUTRES, 2);
  EXPECT_EQ(failure_reason_line(),
            "lexvocab: cannot open '" + (dir / "caf\xc3\xa9.dat") + "' for reading: No such file or directory\n");
}

}  // namespace
