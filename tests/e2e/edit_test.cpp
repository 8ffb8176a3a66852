// --edit on a terminal: the program never takes the terminal over, asks
// "Edit again? (y/n)" after bad lines, and hands the text to a real editor
// (nano) that the user drives with keys.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

const std::string kCatDog = "cat\r\ndog\r\n";

// The screen as text: a full row runs on into the next, as the terminal
// wrapped it.
std::string text_of(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row.size() < 80 ? row + "\n" : row;
  // The rows below the last that holds anything are no text.
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}
std::string text_of(const VtermScreen& screen) { return text_of(screen.all_rows()); }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Types `text` into the editor a key at a time, each once the one before
// it shows at the start of row `row` (from 1), as a person types.
bool typed(PtySession& s, int row, const std::string& text) {
  for (std::size_t i = 1; i <= text.size(); ++i) {
    s.send(text.substr(i - 1, 1));
    const std::string head = text.substr(0, i);
    if (!s.wait_until([&](const VtermScreen& screen) { return screen.row(row - 1).starts_with(head); })) return false;
  }
  return true;
}

class E2eEdit : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(words());
    std::filesystem::create_directory(tmp());
    std::filesystem::create_directory(home());
    put_bytes(words() / "w.dat", kCatDog);
  }
  std::filesystem::path words() const { return top_.path() / "words"; }
  std::filesystem::path tmp() const { return top_.path() / "tmp"; }
  // A home of the editor's own, apart from the word folder: nano keeps its
  // history and positions under it.
  std::filesystem::path home() const { return top_.path() / "home"; }
  SessionOptions editing_with(const std::string& editor) const {
    SessionOptions o;
    o.dir = words();
    o.args = {"--edit", "w"};
    o.env = {{"EDITOR", editor}, {"TMPDIR", tmp().string()}, {"VISUAL", std::nullopt}, {"HOME", home().string()}};
    return o;
  }
  std::vector<std::string> texts_kept() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp())) names.push_back(entry.path().string());
    return names;
  }

  TempDir top_{"e2e-edit"};
};

// The first edit leaves a tab in a line; the second, after "y", takes it
// out again and adds a word.
std::string editor_fixed_the_second_time(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "editor.sh";
  // Built up in steps: g++ 12 at -O2 warns wrongly of overlapping copies
  // in "'" + a temporary string.
  std::string runs = "'";
  runs += (dir / "runs").string();
  runs += "'";
  const std::string first_run = "[ \"$(wc -l <" + runs + ")\" -eq 1 ]";
  put_bytes(
      script,
      "#!/bin/sh\necho run >>" + runs + "\nif " + first_run +
          "; then printf 'a\\tb\\n' >>\"$1\"; else sed '$d' \"$1\" >\"$1.new\"; cat \"$1.new\" >\"$1\"; rm \"$1.new\"; "
          "echo emu >>\"$1\"; fi\n",
      0755);
  return script.string();
}

TEST_F(E2eEdit, BadLinesAskWhetherToEditAgain) {
  PtySession s(editing_with(editor_fixed_the_second_time(top_.path())));
  const std::string question = "Edit again? (y/n)";
  ASSERT_TRUE(s.wait_until([&](const VtermScreen& screen) {
    const std::string text = text_of(screen);
    return text.find(":3: the word holds the control character TAB, which cannot be typed\n") != std::string::npos &&
           count_of(text, question) == 1;
  })) << s.dump();
  // Anything but y or n asks again.
  s.send("x\r");
  ASSERT_TRUE(s.wait_until([&](const VtermScreen& screen) { return count_of(text_of(screen), question) == 2; }))
      << s.dump();
  s.send("y\r");
  ASSERT_TRUE(exits_with(s, 0)) << s.dump();
  EXPECT_EQ(bytes_of(words() / "w.dat"), kCatDog + "emu\r\n");
  EXPECT_EQ(bytes_of(words() / "w.dat~"), kCatDog);
  EXPECT_TRUE(texts_kept().empty());
  EXPECT_TRUE(modes_restored(s));
}

TEST_F(E2eEdit, NoKeepsTheTextAndTheWordFile) {
  PtySession s(editing_with(editor_fixed_the_second_time(top_.path())));
  ASSERT_TRUE(s.wait_until([](const VtermScreen& screen) { return text_of(screen).ends_with("Edit again? (y/n)\n"); }))
      << s.dump();
  s.send("n\r");
  ASSERT_TRUE(exits_with(s, 1)) << s.dump();
  const std::vector<std::string> kept = texts_kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(text_of(s.rows()).find("lexvocab: w.dat is as it was; the text is kept in " + kept[0] + "\n"),
            std::string::npos)
      << s.dump();
  EXPECT_EQ(bytes_of(kept[0]), "cat\ndog\na\tb\n");
  EXPECT_EQ(bytes_of(words() / "w.dat"), kCatDog);
  EXPECT_EQ(bytes_of(words() / "w.dat~"), "<missing>");
  EXPECT_TRUE(modes_restored(s));
}

// The editor runs as the terminal's foreground job, in a process group of
// its own, as a shell runs a job; afterwards the terminal is the
// program's again, which then asks its question on it and reads the
// answer.
TEST_F(E2eEdit, TheEditorIsTheTerminalsForegroundJob) {
  const std::filesystem::path script = top_.path() / "editor.sh";
  const std::filesystem::path groups = top_.path() / "groups";
  put_bytes(script, "#!/bin/sh\nps -o pgid= -o tpgid= -p $$ >" + groups.string() + "\nprintf 'a\\tb\\n' >>\"$1\"\n",
            0755);
  PtySession s(editing_with(script.string()));
  ASSERT_TRUE(s.wait_until([](const VtermScreen& screen) { return text_of(screen).ends_with("Edit again? (y/n)\n"); }))
      << s.dump();
  std::istringstream seen(bytes_of(groups));
  long group = 0, foreground = 0;
  ASSERT_TRUE(seen >> group >> foreground) << bytes_of(groups);
  EXPECT_EQ(group, foreground) << "the editor's group is the terminal's foreground";
  EXPECT_NE(group, static_cast<long>(s.pid())) << "the editor has a group of its own";
  s.send("n\r");
  ASSERT_TRUE(exits_with(s, 1)) << s.dump();
  EXPECT_TRUE(modes_restored(s));
}

// nano as it comes, whoever runs the tests: no settings of the system's or
// the user's (a history kept, a line-number bar) reach it.
const std::string kNano = "/usr/bin/nano --ignorercfiles";

// A real editor on the terminal: nano opens the text, the user searches
// for a word, changes it, writes the file out and quits; the word file
// then differs in that line alone, and the old one is in the backup.
TEST_F(E2eEdit, ARealEditor) {
  if (access("/usr/bin/nano", X_OK) != 0) GTEST_SKIP() << "nano is not installed (tools/install-deps.sh installs it)";
  put_bytes(words() / "w.dat", "cat\r\ndog\r\nemu\r\n");
  PtySession s(editing_with(kNano));
  const auto row_is = [&](int row, const std::string& text) {
    return s.wait_until([&](const VtermScreen& screen) { return screen.row(row - 1) == text; });
  };
  const auto shows_text = [&](const std::string& part) {
    return s.wait_until([&](const VtermScreen& screen) { return text_of(screen).find(part) != std::string::npos; });
  };
  ASSERT_TRUE(row_is(2, "cat") && row_is(3, "dog") && row_is(4, "emu")) << s.dump();
  ASSERT_TRUE(shows_text("w.dat-")) << "the title names the word file\n" << s.dump();
  s.send("\x17");  // Ctrl-W: search
  ASSERT_TRUE(shows_text("Search:")) << s.dump();
  s.send("dog\r");
  ASSERT_TRUE(s.wait_until([](const VtermScreen& screen) { return screen.cursor() == TermPos{0, 2}; })) << s.dump();
  s.send("\x04\x04\x04");  // Ctrl-D deletes the character under the cursor
  ASSERT_TRUE(row_is(3, "")) << s.dump();
  ASSERT_TRUE(typed(s, 3, "fox")) << s.dump();
  s.send("\x0f");  // Ctrl-O: write out, under the name it came with
  ASSERT_TRUE(shows_text("File Name to Write")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(shows_text("Wrote 3 lines")) << s.dump();
  s.send("\x18");  // Ctrl-X: quit
  ASSERT_TRUE(exits_with(s, 0)) << s.dump();
  EXPECT_EQ(bytes_of(words() / "w.dat"), "cat\r\nfox\r\nemu\r\n");
  EXPECT_EQ(bytes_of(words() / "w.dat~"), "cat\r\ndog\r\nemu\r\n");
  EXPECT_EQ(files_in(words()), (std::vector<std::string>{"w.dat", "w.dat~"}));
  EXPECT_TRUE(texts_kept().empty());
}

// The terminal hangs up while the editor runs: the editor gets its own
// hang-up (nano keeps its unsaved text beside the text file), the program
// waits for it to end, then ends by the same signal with the word file as
// it was and no backup made.
TEST_F(E2eEdit, AHangUpWhileTheEditorRuns) {
  if (access("/usr/bin/nano", X_OK) != 0) GTEST_SKIP() << "nano is not installed (tools/install-deps.sh installs it)";
  PtySession s(editing_with(kNano));
  ASSERT_TRUE(s.wait_until([](const VtermScreen& screen) { return screen.row(1) == "cat"; })) << s.dump();
  ASSERT_TRUE(typed(s, 2, "emu")) << s.dump();
  s.hang_up();
  ASSERT_TRUE(killed_by(s, SIGHUP));
  EXPECT_EQ(files_in(words()), std::vector<std::string>{"w.dat"});
  EXPECT_EQ(bytes_of(words() / "w.dat"), kCatDog);
  const std::vector<std::string> left = texts_kept();
  ASSERT_EQ(left.size(), 1u) << "the text, unchanged, is removed; nano's own save stays";
  EXPECT_TRUE(left[0].ends_with(".txt.save")) << left[0];
  EXPECT_EQ(bytes_of(left[0]), "emucat\ndog\n");
}

}  // namespace
