// Where the program cannot run as a full-screen program it says why in one
// line on stderr and ends with status 1, touching neither the terminal nor
// the working directory. --help and --version answer in the same way, on
// standard output, with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

struct Refusal {
  const char* name;
  bool stdin_from_null;
  bool stdout_to_file;
  std::optional<std::optional<std::string>> term;  // nullopt: as usual; inner nullopt: unset
  const char* says;                                // the whole message, or what it must name
  bool exact;
  std::vector<std::string> args;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

const Refusal kRefusals[] = {
    {"StdinFromDevNull", true, false, std::nullopt, "lexvocab: standard input is not a terminal", true, {}},
    {"StdoutToAFile", false, true, std::nullopt, "lexvocab: standard output is not a terminal", true, {}},
    {"TermDumb", false, false, std::optional<std::string>("dumb"), "TERM", false, {}},
    {"TermUnset", false, false, std::optional<std::string>(), "TERM", false, {}},
    {"TermEmpty", false, false, std::optional<std::string>(""), "TERM", false, {}},
    {"AnArgument", false, false, std::nullopt, "lexvocab: unexpected argument 'foo' (see --help)", true, {"foo"}},
    {"AShortOption", false, false, std::nullopt, "lexvocab: unexpected argument '-h' (see --help)", true, {"-h"}},
    {"AnEmptyArgument", false, false, std::nullopt, "lexvocab: unexpected argument '' (see --help)", true, {""}},
    {"MoreAfterHelp",
     false,
     false,
     std::nullopt,
     "lexvocab: unexpected argument 'x' (see --help)",
     true,
     {"--help", "x"}},
    {"HelpAndVersion",
     false,
     false,
     std::nullopt,
     "lexvocab: unexpected argument '--help' (see --help)",
     true,
     {"--version", "--help"}},
    // Control bytes are shown written out: the line stays one line of text,
    // and no code reaches the terminal.
    {"AnEscapeCode",
     false,
     false,
     std::nullopt,
     "lexvocab: unexpected argument '\\e]0;x\\x07' (see --help)",
     true,
     {"\x1b]0;x\a"}},
    {"ANewlineAndATab",
     false,
     false,
     std::nullopt,
     R"(lexvocab: unexpected argument 'a\nb\x09c\x7F' (see --help))",
     true,
     {"a\nb\tc\x7f"}},
    {"ABackslashBesideAnAccent",
     false,
     false,
     std::nullopt,
     "lexvocab: unexpected argument '\\\\e caf\xc3\xa9' (see --help)",
     true,
     {"\\e caf\xc3\xa9"}},
    // An argument is refused first, even where the terminal would be too.
    {"AnArgumentWithoutATerminal",
     true,
     true,
     std::nullopt,
     "lexvocab: unexpected argument 'foo' (see --help)",
     true,
     {"foo"}},
};

class E2eRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(E2eRefusal, OneLineOnStderrStatusOneNothingTouched) {
  const Refusal& r = GetParam();
  const TempDir own;
  SessionOptions o;
  o.stderr_to = own.path() / "stderr";
  if (r.stdin_from_null) o.stdin_from = "/dev/null";
  if (r.stdout_to_file) o.stdout_to = own.path() / "stdout";
  if (r.term) o.env.emplace_back("TERM", *r.term);
  o.args = r.args;
  PtySession s(o);
  ASSERT_TRUE(exits_with(s, 1));

  const std::string err = bytes_of(own.path() / "stderr");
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
    EXPECT_EQ(bytes_of(own.path() / "stdout"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

struct Answer {
  const char* name;
  const char* option;
  bool on_a_terminal;  // else standard input from /dev/null, output to a file
  friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

const Answer kAnswers[] = {
    {"HelpOnATerminal", "--help", true},
    {"HelpWithoutATerminal", "--help", false},
    {"VersionOnATerminal", "--version", true},
    {"VersionWithoutATerminal", "--version", false},
};

// What the program wrote, as lines: from the file, or read off the screen.
std::vector<std::string> answer_lines(PtySession& s, const Answer& a, const std::filesystem::path& out) {
  std::vector<std::string> lines;
  if (a.on_a_terminal) {
    lines = s.rows();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  const std::string text = bytes_of(out);
  EXPECT_TRUE(text.ends_with("\n")) << text;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The copyright line of the licence the source comes with.
std::string copyright_of_license() {
  const std::string text = bytes_of(LEXVOCAB_LICENSE);
  const std::size_t at = text.find("Copyright");
  EXPECT_NE(at, std::string::npos) << "LICENSE holds no copyright line";
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

class E2eAnswer : public testing::TestWithParam<Answer> {};

TEST_P(E2eAnswer, OnStandardOutputStatusZeroNothingElseTouched) {
  const Answer& a = GetParam();
  const TempDir own;
  SessionOptions o;
  o.args = {a.option};
  o.stderr_to = own.path() / "stderr";
  if (!a.on_a_terminal) {
    o.stdin_from = "/dev/null";
    o.stdout_to = own.path() / "stdout";
  }
  PtySession s(o);
  ASSERT_TRUE(exits_with(s, 0));
  const std::vector<std::string> lines = answer_lines(s, a, own.path() / "stdout");

  if (std::string_view(a.option) == "--version") {
    // As the GNU standards have it: the copyright as LICENSE holds it, and
    // the licence.
    const std::string version_line = "lexvocab " LEXVOCAB_VERSION;
    const std::vector<std::string> expected = {version_line, copyright_of_license(),
                                               "License MIT: <https://opensource.org/license/mit>.",
                                               "This is free software: you are free to change and redistribute it.",
                                               "There is NO WARRANTY, to the extent permitted by law."};
    EXPECT_EQ(lines, expected);
  } else {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Usage: lexvocab");
    std::string all;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << "wider than a terminal: " << line;
      all += line + "\n";
    }
    // What it is, the menu, where files go, the keys and the statuses.
    for (const char* part :
         {"LEXORIAN", "1.  Make a new file", "4.  Quit", "current directory", "words.dat~", "Ctrl-C", "Exit status: 0",
          "255", "2-162", "--list NAME...", ".dat or .dat~", "-- ends the", "refuse words"})
      EXPECT_NE(all.find(part), std::string::npos) << "the help does not tell " << part << ":\n" << all;
  }
  EXPECT_EQ(bytes_of(own.path() / "stderr"), "");
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{});
  EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eAnswer, testing::ValuesIn(kAnswers),
                         [](const testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

// The help and the version read the same whether or not there is a terminal.
TEST(E2eAnswer, TheSameTextWithAndWithoutATerminal) {
  for (const char* option : {"--help", "--version"}) {
    const TempDir own;
    SessionOptions on, off;
    on.args = off.args = {option};
    off.stdin_from = "/dev/null";
    off.stdout_to = own.path() / "stdout";
    PtySession with(on);
    PtySession without(off);
    ASSERT_TRUE(exits_with(with, 0));
    ASSERT_TRUE(exits_with(without, 0));
    EXPECT_EQ(answer_lines(with, {option, option, true}, {}),
              answer_lines(without, {option, option, false}, own.path() / "stdout"))
        << option;
  }
}

}  // namespace
