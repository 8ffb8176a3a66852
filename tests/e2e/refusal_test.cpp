// Where the program cannot run as a full-screen program it says why in one
// line on stderr and ends with status 1, touching neither the terminal nor
// the working directory.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

// A directory of the test's own, apart from the program's working directory.
class OwnDir {
 public:
  OwnDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexvocab-refusal-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~OwnDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Refusal {
  const char* name;
  bool stdin_from_null;
  bool stdout_to_file;
  std::optional<std::optional<std::string>> term;  // nullopt: as usual; inner nullopt: unset
  const char* says;  // the whole message, or what it must name
  bool exact;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

const Refusal kRefusals[] = {
    {"StdinFromDevNull", true, false, std::nullopt, "lexvocab: standard input is not a terminal", true},
    {"StdoutToAFile", false, true, std::nullopt, "lexvocab: standard output is not a terminal", true},
    {"TermDumb", false, false, std::optional<std::string>("dumb"), "TERM", false},
    {"TermUnset", false, false, std::optional<std::string>(), "TERM", false},
    {"TermEmpty", false, false, std::optional<std::string>(""), "TERM", false},
};

class E2eRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(E2eRefusal, OneLineOnStderrStatusOneNothingTouched) {
  const Refusal& r = GetParam();
  OwnDir own;
  SessionOptions o;
  o.stderr_to = own.path() / "stderr";
  if (r.stdin_from_null) o.stdin_from = "/dev/null";
  if (r.stdout_to_file) o.stdout_to = own.path() / "stdout";
  if (r.term) o.env.emplace_back("TERM", *r.term);
  PtySession s(o);
  ASSERT_TRUE(exits_with(s, 1));

  const std::string err = file_text(own.path() / "stderr");
  ASSERT_FALSE(err.empty()) << "nothing on stderr";
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not exactly one line: [" << err << "]";
  const std::string line = err.substr(0, err.size() - 1);
  if (r.exact) {
    EXPECT_EQ(line, r.says);
  } else {
    EXPECT_TRUE(line.starts_with("lexvocab: ")) << line;
    EXPECT_NE(line.find(r.says), std::string::npos) << line;
  }
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{});
  EXPECT_TRUE(modes_restored(s));
  EXPECT_EQ(s.bytes_written(), 0u) << "written to the terminal:\n" << s.dump();
  if (r.stdout_to_file) {
    EXPECT_EQ(file_text(own.path() / "stdout"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
