// --help and --version answer on standard output; when it cannot be
// written (a full disk), that is a failure too: status 1 and one line on
// standard error that says so. (A closed one is a discarding output: see
// the forms' tests of descriptors closed at the start.)

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "run_lexvocab.h"
#include "temp_dir.h"

namespace {

struct UnwritableOutput {
  const char* name;
  const char* option;
  Invocation::Output output;
  const char* says;  // the line on standard error, without its LF
  friend void PrintTo(const UnwritableOutput& u, std::ostream* os) { *os << u.name; }
};

const UnwritableOutput kUnwritableOutputs[] = {
    {"HelpToAFullDisk", "--help", Invocation::Output::DevFull,
     "lexvocab: cannot write to standard output: No space left on device"},
    {"VersionToAFullDisk", "--version", Invocation::Output::DevFull,
     "lexvocab: cannot write to standard output: No space left on device"},
};

class CliAnswer : public testing::TestWithParam<UnwritableOutput> {};

TEST_P(CliAnswer, FailsWithOneLineWhenStandardOutputCannotBeWritten) {
  const UnwritableOutput& u = GetParam();
  Invocation how;
  how.args = {u.option};
  how.output = u.output;
  const TempDir dir;
  const Outcome got = run_lexvocab(dir.path(), how);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, std::string(u.says) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliAnswer, testing::ValuesIn(kUnwritableOutputs),
                         [](const testing::TestParamInfo<UnwritableOutput>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
