/*
 * Keeps the last failure's reason and turns a failed step into the program's end. A step that
 * fails leaves its number in INOUTRES and may note a reason; stop_at_check hands that number and
 * the call site's place to program_end, which records both and throws. The reason line is built
 * only later, from the record in last_reason and the note text saved at the stop. All of this
 * state is global and unlocked.
 */
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "locale_charset.h"
#include "pc_text.h"
#include "standard_error.h"

std::uint16_t INOUTRES = 0;
std::uint16_t EXITCODE = 0;
std::optional<CodePlace> ERRORADDR;

namespace {

// The last noted reason; no verb until there is one.
struct FailureReason {
  FileAction action{nullptr, ""};
  char name[256] = {};
  std::size_t name_length = 0;
  int errnum = 0;
  // The reason in words, copied: it may name files the walk of a name met.
  char detail[kLongestFailureDetail] = {};
  std::size_t detail_length = 0;
  bool has_detail = false;
  char word[400] = {};
  std::size_t word_length = 0;
  bool word_lost = false;
  char second_name[256] = {};
  std::size_t second_name_length = 0;
  const char* outcome = nullptr;
};

// Writes no terminating NUL, so the returned length has to be kept with the characters.
std::size_t copied_name(std::string_view name, char (&to)[256]) {
  const std::size_t length = std::min(name.size(), sizeof to);
  std::memcpy(to, name.data(), length);
  return length;
}
FailureReason last_reason;

// The innermost note in scope, and the one in force at the last failure
// stop.
const FailureNote* current_note = nullptr;
std::string note_at_stop;

}  // namespace

// Notes in scope form a stack linked through outer_, so they must be destroyed in the reverse
// order of their making, as nested scopes do.
FailureNote::FailureNote(std::string line) : line_(std::move(line)), outer_(current_note) { current_note = this; }
FailureNote::~FailureNote() { current_note = outer_; }

void note_failure_reason(const FileAction& action, std::string_view name, int errnum, const char* detail) {
  // Clears the whole record, so that no word, second name or outcome of an earlier failure gets
  // into this line. A lost word must therefore be noted after the reason.
  last_reason = FailureReason{};
  last_reason.action = action;
  last_reason.name_length = copied_name(name, last_reason.name);
  last_reason.errnum = errnum;
  if (detail != nullptr) {
    last_reason.has_detail = true;
    last_reason.detail_length = std::min(std::strlen(detail), sizeof last_reason.detail);
    std::memcpy(last_reason.detail, detail, last_reason.detail_length);
  }
  last_reason.word_lost = false;
}

void note_word_not_added(std::string_view word) {
  last_reason.word_length = std::min(word.size(), sizeof last_reason.word);
  std::memcpy(last_reason.word, word.data(), last_reason.word_length);
  last_reason.word_lost = true;
}

void note_failure_reason(const FileAction& action, std::string_view name, std::string_view second_name, int errnum,
                         const char* outcome, const char* detail) {
  // Comes first, since it resets the record and would wipe the second name and the outcome.
  note_failure_reason(action, name, errnum, detail);
  last_reason.second_name_length = copied_name(second_name, last_reason.second_name);
  last_reason.outcome = outcome;
}

std::string failure_reason_line() {
  const FailureReason& r = last_reason;
  if (r.action.verb == nullptr) return {};
  // Names and words are the user's text, on the user's terminal.
  const bool utf8 = locale_is_utf8();
  std::string line = "lexvocab: cannot ";
  line += r.action.verb;
  line += " '";
  line += shown_as_text({r.name, r.name_length}, utf8);
  line += "'";
  line += r.action.purpose;
  if (r.second_name_length != 0) {
    line += " '";
    line += shown_as_text({r.second_name, r.second_name_length}, utf8);
    line += "'";
  }
  line += ": ";
  // Words given as detail take the place of the errno's text; errnum is then not used.
  if (r.has_detail)
    line.append(r.detail, r.detail_length);
  else
    line += std::strerror(r.errnum);
  if (r.word_lost) {
    line += "; the word '";
    line += shown_as_text({r.word, r.word_length}, utf8);
    line += "' was not added";
  }
  if (r.outcome != nullptr) {
    line += "; ";
    line += r.outcome;
  }
  line += "\n";
  return line;
}

void write_reason_line() {
  std::string reason = failure_reason_line();
  if (!note_at_stop.empty()) reason += "lexvocab: " + note_at_stop + "\n";
  write_to_standard_error(reason);
}

CodePlace place_of(const char* file_name, unsigned line) {
  // The segment names the source file, the offset its line: distinct per
  // call site and the same on every run and every build.
  std::string_view file = file_name;
  // Directories are dropped, so the place does not depend on the path the compiler was given.
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // The 32-bit hash is folded to 16 bits by XOR of its halves: 0x12345678 gives 0x1234 ^ 0x5678 =
  // 0x444C.
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)), static_cast<std::uint16_t>(line)};
}

std::string failure_message(std::uint16_t code, CodePlace place) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", code & 0xFFu,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

void stop_at_check(const char* file, unsigned line) {
  const std::uint16_t number = INOUTRES;
  // Cleared before the throw, or the next IOCHECK would stop again for the same failure.
  INOUTRES = 0;
  program_end(number, place_of(file, line));
}

void program_end(std::uint16_t code, std::optional<CodePlace> place) {
  EXITCODE = code;
  ERRORADDR = place;
  // Copied here because the throw unwinds the scopes that own the notes, before the reason line is
  // written. An end without a place leaves it empty.
  note_at_stop = place && current_note != nullptr ? current_note->line() : std::string();
  // Only the low 8 bits reach the status: code 258 exits with 2.
  throw ProgramEnd{EXITCODE & 0xFF, 0};
}

void program_end_by_signal(int sig) {
  // 128 plus the number, as shells report it: SIGINT, 2, gives 130.
  EXITCODE = static_cast<std::uint16_t>(128 + sig);
  ERRORADDR.reset();
  throw ProgramEnd{EXITCODE & 0xFF, sig};
}
