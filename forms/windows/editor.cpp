#include "editor.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Ctrl-C and Ctrl-Break are the editor's: the program lets them pass.
BOOL WINAPI leave_to_editor(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

std::wstring utf16_of(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

// One argument after the program's name, as the C run-time splits a
// command line: within quotes, a quote is escaped by a backslash, and
// the backslashes before a quote (or the closing one) are doubled.
std::string quoted_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

// Processes of the job still running once the editor itself has ended.
bool job_still_runs(HANDLE job, const ProcessCalls& calls) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  return calls.query_job(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) &&
         info.ActiveProcesses > 0;
}

}  // namespace

std::vector<std::string> editor_words(std::string_view value) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    while (at < value.size() && is_blank(value[at])) ++at;
    if (at == value.size()) return words;
    std::string word;
    while (at < value.size() && !is_blank(value[at])) {
      const char c = value[at++];
      if (c != '"' && c != '\'') {
        word += c;
        continue;
      }
      // A quote left open runs to the end of the value.
      const std::size_t close = value.find(c, at);
      const std::size_t end = close == std::string_view::npos ? value.size() : close;
      word.append(value.substr(at, end - at));
      at = close == std::string_view::npos ? end : end + 1;
    }
    words.push_back(std::move(word));
  }
}

std::vector<std::string> editor_script(const char* visual, const char* editor) {
  for (const char* value : {visual, editor}) {
    if (value == nullptr) continue;
    if (std::vector<std::string> words = editor_words(value); !words.empty()) return words;
  }
  return {"notepad"};
}

std::wstring command_line_of(const std::vector<std::string>& words, const std::string& path) {
  // The name is read up to the next quote, with no escapes: a name with a
  // quote in it cannot be said, and Windows allows none.
  if (words.empty() || words.front().find('"') != std::string::npos) return {};
  // Built in steps: g++ 12 at -O3 takes the joined temporaries for an
  // overlapping copy.
  std::string line(1, '"');
  line += words.front();
  line += '"';
  for (std::size_t i = 1; i <= words.size(); ++i) {
    line += ' ';
    line += quoted_argument(i < words.size() ? words[i] : path);
  }
  return utf16_of(line);
}

bool EditorEnd::succeeded() const { return spawn_error == 0 && termination == 0 && status == 0; }

EditorEnd run_editor(const std::vector<std::string>& script, const std::string& path, const ProcessCalls& calls) {
  EditorEnd end;
  std::wstring line = command_line_of(script, path);
  if (line.empty()) {
    end.spawn_error = ERROR_INVALID_PARAMETER;
    return end;
  }
  // Without a job the program cannot tell what the editor left running,
  // and takes it that nothing was.
  const HANDLE job = calls.create_job(nullptr, nullptr);
  const bool handler_in = calls.set_ctrl_handler(leave_to_editor, TRUE) != FALSE;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes it.
  if (!calls.create_process(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                            &process)) {
    end.spawn_error = GetLastError();
  } else {
    // A job that cannot take it (a system without nested jobs) is left out.
    const bool in_job = job != nullptr && calls.assign_to_job(job, process.hProcess);
    if (calls.resume_thread(process.hThread) == static_cast<DWORD>(-1)) {
      end.spawn_error = GetLastError();
      calls.terminate_process(process.hProcess, 1);
    }
    if (calls.wait(process.hProcess, INFINITE) != WAIT_OBJECT_0) {
      if (end.spawn_error == 0) end.spawn_error = GetLastError();
    } else if (!calls.exit_code(process.hProcess, &end.status)) {
      if (end.spawn_error == 0) end.spawn_error = GetLastError();
    }
    end.others_remain = in_job && job_still_runs(job, calls);
    calls.close_handle(process.hThread);
    calls.close_handle(process.hProcess);
  }
  if (handler_in) calls.set_ctrl_handler(leave_to_editor, FALSE);
  if (job != nullptr) calls.close_handle(job);
  return end;
}
