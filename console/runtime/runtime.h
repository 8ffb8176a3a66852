#pragma once
// The run-time services: the result of the last input/output step, the check
// after each step, and the one way the program ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a failure happened: one fixed pair per IOCHECK call site.
struct CodePlace {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const CodePlace&, const CodePlace&) = default;
};

// The run-time state.
extern std::uint16_t INOUTRES;  // 0, or the number the last failed step left
extern std::uint16_t EXITCODE;
extern std::optional<CodePlace> ERRORADDR;

// Thrown by the program end, with EXITCODE and ERRORADDR set; only the run
// of the program catches it (run_to_end, program_run.h), which then takes
// down what the run put up and writes any message, so the end needs no
// exit() and tests can watch it in-process.
struct ProgramEnd {
  int exit_status;  // the low 8 bits of EXITCODE
  int signal;       // the signal the program dies by once wound down, or 0
};

// The place of a call site (its file and line), the same on every run.
CodePlace place_of(const char* file, unsigned line);

// "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string failure_message(std::uint16_t code, CodePlace place);

// A file request in words, for the reason line: "cannot " verb, the name
// in quotes, then the purpose (" for reading", or nothing).
struct FileAction {
  const char* verb;
  const char* purpose;
};

// Notes why `action` on the file `name` failed: the system's errno, or a
// reason in words as `detail` instead. The last note counts; the name and
// the detail are copied (cut at 255 bytes and at kLongestFailureDetail) and
// nothing is allocated, so the word file can note its failures where it
// meets them.
inline constexpr std::size_t kLongestFailureDetail = 1024;
void note_failure_reason(const FileAction& action, std::string_view name, int errnum, const char* detail = nullptr);
// Adds to the last note the word that the failed request did not add, as
// the user typed it (the terminal's spelling, cut at 400 bytes):
// "...: Permission denied; the word 'emu' was not added".
void note_word_not_added(std::string_view word);
// The same for a request that names a second file after the purpose and
// says what became of the first: "cannot keep a backup of 'w.dat' as
// 'w.dat~': Permission denied; the file is as it was", with `detail` in
// words for the errno as above.
void note_failure_reason(const FileAction& action, std::string_view name, std::string_view second_name, int errnum,
                         const char* outcome, const char* detail = nullptr);
// "lexvocab: cannot open 'w.dat' for reading: No such file or directory"
// and a line end, from the last note; empty when there is none.
std::string failure_reason_line();
// Writes that line to standard error, and after it the note that was in
// force when the failure stop came (FailureNote). It may be a pipe whose
// reader is gone or a full file: the write then fails quietly, and the exit
// status is still the failure's number.
void write_reason_line();

// While one is in scope, a failure stop that comes adds its line after the
// reason line ("lexvocab: " and the line): what became of something the
// failed step leaves behind, such as a text that is kept.
class FailureNote {
 public:
  explicit FailureNote(std::string line);
  ~FailureNote();
  FailureNote(const FailureNote&) = delete;
  FailureNote& operator=(const FailureNote&) = delete;
  const std::string& line() const { return line_; }

 private:
  std::string line_;
  const FailureNote* outer_;
};

// The failure stop of IOCHECK, with INOUTRES as the number.
[[noreturn]] void stop_at_check(const char* file, unsigned line);

// Stops with INOUTRES as the number if the step just done failed. The
// defaults name the caller (both g++ and clang have the builtins, where
// std::source_location is not yet everywhere). Inline, since it follows
// every step: a long file's every line costs a load, not a call.
inline void IOCHECK(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  if (INOUTRES != 0) stop_at_check(file, line);
}

// Every end goes through here: it records EXITCODE and ERRORADDR (a place
// makes it a failure stop) and throws ProgramEnd. It touches neither the
// word file nor the terminal.
[[noreturn]] void program_end(std::uint16_t code, std::optional<CodePlace> place = std::nullopt);
// The end by `sig`: once the run is wound down, the program dies by it, so
// the shell sees the real cause.
[[noreturn]] void program_end_by_signal(int sig);
