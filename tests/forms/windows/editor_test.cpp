// The editor on Windows: a value split into its words, the command line
// that gives them back to the program as they were (checked against the
// system's own splitting), and the run of a real program as the editor,
// with every call of the run through a table that a test can fault.

#include "editor.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(EditorWords, SplitAsAShellSplitsAPlainCommand) {
  struct Case {
    const char* value;
    Words words;
  };
  // Quotes may open in the middle of a word: in `a"b c"d` the blank inside them does not split,
  // giving `ab cd`, and a double quote inside single quotes stays a character. Empty quotes make
  // an empty word, while blanks alone make no word at all.
  const Case cases[] = {
      {"notepad", {"notepad"}},
      {"  vim  -u NONE\t", {"vim", "-u", "NONE"}},
      {R"("C:\Program Files\Notepad++\notepad++.exe" -multiInst -nosession)",
       {R"(C:\Program Files\Notepad++\notepad++.exe)", "-multiInst", "-nosession"}},
      {R"('C:\My Tools\ed.exe' "")", {R"(C:\My Tools\ed.exe)", ""}},
      {R"(a"b c"d 'it"s')", {"ab cd", "it\"s"}},
      {R"(C:\tools\ed.exe \n)", {R"(C:\tools\ed.exe)", R"(\n)"}},  // a backslash is only a character
      {R"(ed "left open)", {"ed", "left open"}},
      {" \t ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(editor_words(c.value), c.words) << c.value;
}

TEST(EditorWords, VisualThenEditorThenNotepad) {
  EXPECT_EQ(editor_script("vis", "ed"), Words{"vis"});
  EXPECT_EQ(editor_script("", "ed -x"), (Words{"ed", "-x"})) << "an empty VISUAL counts as unset";
  EXPECT_EQ(editor_script("  ", "ed"), Words{"ed"}) << "and so does one of blanks";
  // A null pointer stands for a variable that is not set.
  EXPECT_EQ(editor_script(nullptr, nullptr), Words{"notepad"});
  EXPECT_EQ(editor_script(nullptr, ""), Words{"notepad"});
}

// UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count is room enough and the
// result is cut to what was written: the three bytes of the euro sign become one unit. Empty text
// returns early because MultiByteToWideChar fails on a length of zero.
std::wstring utf16(const std::string& text) {
  if (text.empty()) return {};
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                           wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// What the program started gets back of a command line, as the system
// splits it.
std::vector<std::wstring> split_by_system(const std::wstring& line) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
  // The words are copied out before LocalFree, which releases the array and its strings as one
  // block.
  std::vector<std::wstring> split(args, args + count);
  LocalFree(args);
  return split;
}

TEST(EditorCommandLine, GivesEveryArgumentBackAsItWas) {
  // The last word of each row is passed as the file, the ones before it as the script. The system
  // halves backslashes only in front of a quote, so `two trail\\`, which needs quotes for its
  // blank, needs four backslashes before the closing one, while `\\server\share\` can stand as it
  // is.
  const Words arguments[] = {
      {R"(C:\Program Files\ed.exe)", "plain", "two words", "", R"(trail\)", R"(two trail\\)", R"(in "quotes")",
       R"(back\"quote)", R"(\\server\share\)", "tab\there", "\xc3\xa4\xe2\x82\xac"},
      {"notepad", R"(C:\Users\Jörg Müller\AppData\Local\Temp\w.dat-Ab12Cd.txt)"},
  };
  for (const Words& words : arguments) {
    const Words script(words.begin(), words.end() - 1);
    const std::wstring line = command_line_of(script, words.back());
    // An empty line is how a refusal is told. It must not reach the splitting, where the system
    // answers an empty line with the path of the running program.
    ASSERT_FALSE(line.empty());
    std::vector<std::wstring> expected;
    for (const std::string& word : words) expected.push_back(utf16(word));
    EXPECT_EQ(split_by_system(line), expected);
  }
}

TEST(EditorCommandLine, RefusesWhatCannotBeSaid) {
  // The system reads a quoted program name up to the next quote and knows no escape there, unlike
  // in the arguments after it.
  EXPECT_EQ(command_line_of({"ed\"it"}, "w.txt"), L"") << "a quote in the program's name";
  EXPECT_EQ(command_line_of({"ed", "\xff"}, "w.txt"), L"") << "an argument that is not UTF-8";
  // The byte C3 opens a sequence of two bytes, which the dot after it cannot complete.
  EXPECT_EQ(command_line_of({"ed"}, "w\xc3.txt"), L"") << "a path that is not UTF-8";
  EXPECT_EQ(command_line_of({}, "w.txt"), L"");
}

// A real program as the editor: tests/forms/windows/editor_stand_in.cpp,
// beside this test's own program.
class EditorRun : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    stand_in_ = (std::filesystem::path(self).parent_path() / "editor_stand_in.exe").string();
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("lexvocab-editor-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir_);
    text_ = (dir_ / "w.dat-abcdef.txt").string();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before an editor opens the file.
    std::ofstream(text_, std::ios::binary) << "cat\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string text() const {
    std::ifstream in(text_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  EditorEnd run(const std::string& value, const ProcessCalls& calls = {}) {
    const std::string quoted = "\"" + stand_in_ + "\" " + value;
    return run_editor(editor_script(quoted.c_str(), nullptr), text_, calls);
  }

  std::string stand_in_;
  std::filesystem::path dir_;
  std::string text_;
};

TEST_F(EditorRun, WaitsForTheEditorAndTakesItsExitCode) {
  const EditorEnd saved = run("\"write=emu dog\"");
  EXPECT_TRUE(saved.succeeded());
  EXPECT_FALSE(saved.others_remain);
  EXPECT_EQ(text(), "emu dog") << "written before the run returned";

  const EditorEnd failed = run("write=fox exit=3");
  EXPECT_FALSE(failed.succeeded());
  // No spawn error together with status 3 tells an editor that ran and failed from one that never
  // started.
  EXPECT_EQ(failed.spawn_error, 0u);
  EXPECT_EQ(failed.status, 3u);
  EXPECT_EQ(text(), "fox");
}

TEST_F(EditorRun, AProgramThatIsNotThereFailsToStart) {
  const EditorEnd end = run_editor({(dir_ / "no-such-editor.exe").string()}, text_);
  EXPECT_FALSE(end.succeeded());
  EXPECT_NE(end.spawn_error, 0u);
}

// An editor that hands the file to a process of its own and returns: what
// it left may still write the text.
TEST_F(EditorRun, ProcessesTheEditorLeftAreSeen) {
  std::wstring name = utf16(text_) + L"-ends";
  for (wchar_t& c : name)
    if (c == L'\\' || c == L':') c = L'_';
  const HANDLE ends = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(ends, nullptr);
  const EditorEnd end = run("leave");
  // Set only after the run has returned: until then the copy must stay alive to be counted. Its
  // inherited handle keeps the event in being after this one is closed.
  SetEvent(ends);
  CloseHandle(ends);
  EXPECT_TRUE(end.succeeded());
  EXPECT_TRUE(end.others_remain);
}

// The table's stand-ins note what the run asked for.
struct Asked {
  std::vector<std::string> log;
  // The test sets these three to choose which call fails.
  bool create_fails = false;
  bool resume_fails = false;
  bool assign_fails = false;
  std::wstring command_line;
};
Asked asked;

ProcessCalls noting_calls() {
  ProcessCalls calls;
  calls.create_job = [](LPSECURITY_ATTRIBUTES, LPCWSTR) -> HANDLE {
    asked.log.push_back("job");
    // Handles here are only numbers to recognise in the log: 7 is the job, 1 the process and 2 its
    // thread.
    return reinterpret_cast<HANDLE>(7);
  };
  calls.set_ctrl_handler = [](PHANDLER_ROUTINE handler, BOOL add) -> BOOL {
    asked.log.push_back(add ? "handler in" : "handler out");
    // The handler is tried at the moment it is put in, so no real control event is needed. TRUE
    // stops an event there, FALSE passes it on to the default end.
    if (add) {
      EXPECT_EQ(handler(CTRL_C_EVENT), TRUE) << "Ctrl-C is left to the editor";
      EXPECT_EQ(handler(CTRL_BREAK_EVENT), TRUE);
      EXPECT_EQ(handler(CTRL_CLOSE_EVENT), FALSE) << "a close still ends the program";
    }
    return TRUE;
  };
  calls.create_process = [](LPCWSTR, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD flags,
                            LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION process) -> BOOL {
    asked.log.push_back((flags & CREATE_SUSPENDED) != 0 ? "create suspended" : "create");
    asked.command_line = line;
    if (asked.create_fails) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    process->hProcess = reinterpret_cast<HANDLE>(1);
    process->hThread = reinterpret_cast<HANDLE>(2);
    return TRUE;
  };
  calls.assign_to_job = [](HANDLE, HANDLE) -> BOOL {
    asked.log.push_back("assign");
    return asked.assign_fails ? FALSE : TRUE;
  };
  calls.resume_thread = [](HANDLE) -> DWORD {
    asked.log.push_back("resume");
    // ResumeThread returns the suspend count from before the call, 1 for a thread suspended once,
    // and -1 when it fails.
    if (!asked.resume_fails) return 1;
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
  };
  calls.terminate_process = [](HANDLE, UINT) -> BOOL {
    asked.log.push_back("terminate");
    return TRUE;
  };
  calls.wait = [](HANDLE, DWORD) -> DWORD {
    asked.log.push_back("wait");
    return WAIT_OBJECT_0;
  };
  // The exit code is 0 in every case and the call is not logged, so a run that fails here does so
  // for another reason than the editor's status.
  calls.exit_code = [](HANDLE, LPDWORD code) -> BOOL {
    *code = 0;
    return TRUE;
  };
  calls.query_job = [](HANDLE, JOBOBJECTINFOCLASS, LPVOID info, DWORD, LPDWORD) -> BOOL {
    asked.log.push_back("query");
    static_cast<JOBOBJECT_BASIC_ACCOUNTING_INFORMATION*>(info)->ActiveProcesses = 0;
    return TRUE;
  };
  calls.close_handle = [](HANDLE handle) -> BOOL {
    asked.log.push_back("close " + std::to_string(reinterpret_cast<std::uintptr_t>(handle)));
    return TRUE;
  };
  return calls;
}

TEST(EditorRunCalls, InTheJobBeforeItRunsAndEverythingGivenBack) {
  struct Case {
    const char* name;
    bool create_fails, resume_fails, assign_fails;
    Words log;
    bool succeeded;
  };
  // A process that cannot be resumed would stay suspended for good, so it is terminated and waited
  // for, and its handles are still closed. When the job does not take the process, the query is
  // left out, as its count would say nothing about the editor, but the job is closed all the same.
  const Case cases[] = {
      {"a run",
       false,
       false,
       false,
       {"job", "handler in", "create suspended", "assign", "resume", "wait", "query", "close 2", "close 1",
        "handler out", "close 7"},
       true},
      {"no start", true, false, false, {"job", "handler in", "create suspended", "handler out", "close 7"}, false},
      {"no resume",
       false,
       true,
       false,
       {"job", "handler in", "create suspended", "assign", "resume", "terminate", "wait", "query", "close 2", "close 1",
        "handler out", "close 7"},
       false},
      {"no job for it: nothing it leaves is known",
       false,
       false,
       true,
       {"job", "handler in", "create suspended", "assign", "resume", "wait", "close 2", "close 1", "handler out",
        "close 7"},
       true},
  };
  for (const Case& c : cases) {
    asked = {};
    asked.create_fails = c.create_fails;
    asked.resume_fails = c.resume_fails;
    asked.assign_fails = c.assign_fails;
    const EditorEnd end = run_editor({"ed", "-x"}, "C:\\t\\w.txt", noting_calls());
    EXPECT_EQ(asked.log, c.log) << c.name;
    EXPECT_EQ(end.succeeded(), c.succeeded) << c.name;
    // The line is noted before the create call can fail, so it is checked for "no start" as well.
    EXPECT_EQ(asked.command_line, L"\"ed\" -x C:\\t\\w.txt") << c.name;
  }
}

}  // namespace
