// lexvocab.exe, the Windows build, under wine on an 80x25 pseudo-terminal:
// wine's console shows what the program draws on the terminal and turns
// the keys typed into it into console key events, so the same sessions as
// the Linux program's run on it, with the same screens, files and ends.
// Where a session's result is bytes (a word file, a form's output), the
// Linux program built beside this test runs it too, and both must agree.

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Wine's start and end, its console's above all, and its drawing on a
// loaded machine are far slower than the Linux program's; this only bounds
// each wait for a state that is sure to come.
constexpr auto kWine = 60s;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

enum class Build { Windows, Linux };

// A session of the program of `build` in `dir`, with these arguments.
SessionOptions options_for(Build build, const std::filesystem::path& dir, std::vector<std::string> args = {}) {
  SessionOptions options;
  options.dir = dir;
  options.args = std::move(args);
  if (build == Build::Windows) {
    options.binary = variable("LEXVOCAB_WINE");
    options.name = "wine64";  // as wine's loader finds itself
    options.args.insert(options.args.begin(), variable("LEXVOCAB_WINDOWS_PROGRAM"));
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "TMPDIR"})
      options.env.emplace_back(name, variable(name));
  }
  return options;
}

class WineProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(variable("LEXVOCAB_WINE").empty() || variable("LEXVOCAB_WINDOWS_PROGRAM").empty())
        << "LEXVOCAB_WINE and LEXVOCAB_WINDOWS_PROGRAM name wine and lexvocab.exe";
  }
  // A folder for each build's run.
  TempDir windows_dir_{"wine-e2e"};
  TempDir linux_dir_{"wine-e2e"};
  const std::filesystem::path& dir_of(Build build) const {
    return build == Build::Windows ? windows_dir_.path() : linux_dir_.path();
  }
};

testing::AssertionResult appears(PtySession& s, const std::vector<std::string>& want, ScreenPos at) {
  return shows(s, want, at, kWine);
}

// Wine's console takes the terminal out of its echo and line modes only
// once it is first asked for keys, after the program may have drawn: a key
// typed before that would be echoed by the terminal itself. Waits until
// the terminal is in those modes (a state of the terminal, polled as the
// kernel gives no event for it).
testing::AssertionResult takes_keys(PtySession& s) {
  const auto deadline = std::chrono::steady_clock::now() + kWine;
  for (;;) {
    const termios modes = s.modes_now();
    if ((modes.c_lflag & (ECHO | ICANON)) == 0) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline)
      return testing::AssertionFailure() << "wine's console never took the terminal's echo off";
    std::this_thread::sleep_for(1ms);
  }
}

// The menu, once wine's console takes keys.
testing::AssertionResult menu_ready(PtySession& s) {
  if (auto shown = appears(s, menu(), kMenuCursor); !shown) return shown;
  return takes_keys(s);
}
testing::AssertionResult ends_with(PtySession& s, int code) { return exited_with(s.wait_exit(kWine), code); }

// The menu, drawn whole and its cursor on row 20; Quit ends with 0.
TEST_F(WineProgram, ShowsTheMenuAndQuitEndsWithZero) {
  PtySession s(options_for(Build::Windows, dir_of(Build::Windows)));
  ASSERT_TRUE(menu_ready(s));
  s.send("4");
  EXPECT_TRUE(ends_with(s, 0));
  EXPECT_EQ(s.rows(), menu()) << "the menu stays on the screen";
  EXPECT_EQ(files_in(dir_of(Build::Windows)), std::vector<std::string>{});
}

std::vector<std::string> add_screen(int room) {
  return screen_of(
      {"There is room for " + std::to_string(room) + " more entries.", "Do you wish to enter another word?"});
}

// A new file of two words (one of them typed with an umlaut), a third
// added, and the three displayed, from the menu and back each time.
void make_add_display(PtySession& s) {
  ASSERT_TRUE(menu_ready(s));
  s.send("1");
  ASSERT_TRUE(appears(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("zoo\r");
  ASSERT_TRUE(appears(s, screen_of({"Entry number 1:"}), {17, 1}));
  s.send("cat\r");
  ASSERT_TRUE(appears(s, screen_of({"Entry number 1: cat", "", "Do you want to enter any more?"}), {32, 3}));
  s.send("Y");
  ASSERT_TRUE(appears(s, screen_of({"Entry number 2:"}), {17, 1}));
  s.send("B\xc3\xa4r\r");  // Bär
  ASSERT_TRUE(appears(s, screen_of({"Entry number 2: B\xc3\xa4r", "", "Do you want to enter any more?"}), {32, 3}));
  s.send("N");
  ASSERT_TRUE(appears(s, menu(), kMenuCursor));

  s.send("2");
  ASSERT_TRUE(appears(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("zoo\r");
  ASSERT_TRUE(appears(s, add_screen(198), {1, 3}));
  s.send("y");
  std::vector<std::string> asking = add_screen(198);
  asking[2] = "Enter a word:";
  ASSERT_TRUE(appears(s, asking, {15, 3}));
  s.send("emu\r");
  ASSERT_TRUE(appears(s, add_screen(197), {1, 3}));
  s.send("n");
  ASSERT_TRUE(appears(s, menu(), kMenuCursor));

  s.send("3");
  ASSERT_TRUE(appears(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("zoo\r");
  std::vector<std::string> page = screen_of({"cat", "", "B\xc3\xa4r", "", "emu"});
  page[24] = std::string(9, ' ') + "Press <RETURN> to continue";
  ASSERT_TRUE(appears(s, page, {1, 7}));
  s.send("\r");
  ASSERT_TRUE(appears(s, menu(), kMenuCursor));
  s.send("4");
  EXPECT_TRUE(ends_with(s, 0));
}

TEST_F(WineProgram, MakeAddDisplayWritesTheBytesTheLinuxProgramWrites) {
  for (const Build build : {Build::Windows, Build::Linux}) {
    SCOPED_TRACE(build == Build::Windows ? "lexvocab.exe" : "lexvocab");
    PtySession s(options_for(build, dir_of(build)));
    make_add_display(s);
    if (HasFatalFailure()) return;
  }
  const std::string windows = bytes_of(dir_of(Build::Windows) / "zoo.dat");
  EXPECT_EQ(windows, "cat\r\nB\x84r\r\nemu\r\n") << "CR LF line ends, the umlaut in the PC's code page";
  EXPECT_EQ(windows, bytes_of(dir_of(Build::Linux) / "zoo.dat"));
}

// What a form gave: its status, its standard output, and what it showed on
// the terminal (standard error).
struct FormRun {
  int status = -1;
  std::string out;
  std::vector<std::string> shown;
  friend bool operator==(const FormRun&, const FormRun&) = default;
};
std::ostream& operator<<(std::ostream& os, const FormRun& run) {
  os << "status " << run.status << ", out '" << run.out << "', shown:";
  for (const std::string& row : run.shown)
    if (!row.empty()) os << " '" << row << "'";
  return os;
}

// A form with standard input from `input` and its output into files, as
// `lexvocab --add w <in >out` at a prompt: standard error stays the
// terminal, which gives the program under wine a console, as a Windows
// user's prompt does.
// With `without_a_console`, standard error goes into a file too, as in
// `lexvocab --make w <in >out 2>err` run by a service: the program under
// wine then has no console at all, and what it said is in `shown`.
FormRun run_form(Build build, const std::filesystem::path& dir, std::vector<std::string> args, const std::string& input,
                 bool without_a_console = false) {
  const std::filesystem::path in = dir.parent_path() / (dir.filename().string() + ".in");
  const std::filesystem::path out = dir.parent_path() / (dir.filename().string() + ".out");
  const std::filesystem::path err = dir.parent_path() / (dir.filename().string() + ".err");
  put_bytes(in, input);
  SessionOptions options = options_for(build, dir, std::move(args));
  options.stdin_from = in;
  options.stdout_to = out;
  if (without_a_console) options.stderr_to = err;
  PtySession s(options);
  FormRun run;
  const auto status = s.wait_exit(kWine);
  if (status && status->exited) run.status = status->code;
  run.out = bytes_of(out);
  run.shown = without_a_console ? std::vector<std::string>{bytes_of(err)} : s.rows();
  for (const auto& file : {in, out, err}) std::filesystem::remove(file);
  return run;
}

// --make, --add and --list one after the other, each run by both builds on
// a folder of its own: the same statuses, output and word file, byte for
// byte, LF line ends out and CR LF in the file, a Ctrl-Z and a CR LF taken
// from standard input as the Linux program takes them.
TEST_F(WineProgram, TheFormsRoundTripGivesTheLinuxProgramsBytes) {
  struct Step {
    std::vector<std::string> args;
    std::string input;
  };
  const Step steps[] = {
      {{"--make", "w", "cat", "B\xc3\xa4r"}, ""},
      {{"--add", "w"}, "emu\r\nfox\nrat\n"},
      {{"--list", "w"}, ""},
      {{"--add", "w"}, "gnu\x1a\n"},
      {{"--list", "w", "missing"}, ""},
  };
  for (const Step& step : steps) {
    std::string named;
    for (const std::string& arg : step.args) named += arg + " ";
    SCOPED_TRACE(named);
    const FormRun windows = run_form(Build::Windows, dir_of(Build::Windows), step.args, step.input);
    const FormRun linux = run_form(Build::Linux, dir_of(Build::Linux), step.args, step.input);
    EXPECT_EQ(windows, linux);
    EXPECT_EQ(bytes_of(dir_of(Build::Windows) / "w.dat"), bytes_of(dir_of(Build::Linux) / "w.dat"));
  }
  EXPECT_EQ(bytes_of(dir_of(Build::Windows) / "w.dat").substr(0, 27), "cat\r\nB\x84r\r\nemu\r\nfox\r\nrat\r\n");
}

// With no console at all, the arguments still come as UTF-8 (the program's
// manifest asks Windows for that code page): a word typed with an umlaut
// is stored in the PC's code page and listed back as UTF-8, as by the
// Linux program in a UTF-8 locale.
TEST_F(WineProgram, WithoutAConsoleTheArgumentsAreUtf8) {
  const std::vector<std::string> steps[] = {{"--make", "w", "B\xc3\xa4r"}, {"--list", "w"}};
  for (const std::vector<std::string>& args : steps) {
    SCOPED_TRACE(args[0]);
    const FormRun windows = run_form(Build::Windows, dir_of(Build::Windows), args, "", true);
    const FormRun linux = run_form(Build::Linux, dir_of(Build::Linux), args, "", true);
    EXPECT_EQ(windows, linux);
  }
  EXPECT_EQ(bytes_of(dir_of(Build::Windows) / "w.dat"), "B\x84r\r\n");
}

// --edit under wine: the editor %VISUAL% names (a quoted path, then an
// argument) started and waited for, the text it leaves made the words,
// the old words in the backup, and the text file gone. The editor is the
// editor tests' stand-in, which writes its argument as the text.
TEST_F(WineProgram, EditRunsTheEditorAndSavesItsWords) {
  const std::string stand_in = variable("LEXVOCAB_EDITOR_STAND_IN");
  ASSERT_FALSE(stand_in.empty()) << "LEXVOCAB_EDITOR_STAND_IN names the stand-in editor";
  const std::filesystem::path& dir = dir_of(Build::Windows);
  put_bytes(dir / "w.dat", "cat\r\ndog\r\n");
  const TempDir texts("wine-e2e-texts");
  SessionOptions options = options_for(Build::Windows, dir, {"--edit", "w"});
  options.env.emplace_back("VISUAL", "\"Z:" + stand_in + "\" write=emu");
  options.env.emplace_back("TMP", "Z:" + texts.path().string());  // Windows' temporary folder
  PtySession s(options);
  const auto status = s.wait_exit(kWine);
  ASSERT_TRUE(exited_with(status, 0)) << s.dump();
  EXPECT_EQ(bytes_of(dir / "w.dat"), "emu\r\n");
  EXPECT_EQ(bytes_of(dir / "w.dat~"), "cat\r\ndog\r\n");
  EXPECT_EQ(files_in(texts.path()), std::vector<std::string>{}) << "the text file is removed once saved";
}

// A display of a file that is not there stops with Windows' own number for
// it, 2, the message where the cursor stood and the reason below it.
TEST_F(WineProgram, AFailureStopsWithItsNumber) {
  PtySession s(options_for(Build::Windows, dir_of(Build::Windows)));
  ASSERT_TRUE(menu_ready(s));
  s.send("3");
  ASSERT_TRUE(appears(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send("missing\r");
  ASSERT_TRUE(ends_with(s, 2));
  const std::vector<std::string> rows = s.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Enter filename: missing");
  EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)"))) << rows[1];
  EXPECT_EQ(rows[2], "lexvocab: cannot open 'missing.dat' for reading: No such file or directory");
  EXPECT_EQ(files_in(dir_of(Build::Windows)), std::vector<std::string>{}) << "opening for reading makes no file";
}

// Ctrl-C at the menu is the break: a caret and a C, and 255.
TEST_F(WineProgram, CtrlCEndsWith255) {
  PtySession s(options_for(Build::Windows, dir_of(Build::Windows)));
  ASSERT_TRUE(menu_ready(s));
  s.send("\x03");
  ASSERT_TRUE(ends_with(s, 255));
  std::vector<std::string> want = menu();
  want[19] = "^C";
  EXPECT_EQ(s.rows(), want);
}

}  // namespace
