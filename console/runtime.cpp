/*
 * Holds the run-time state and carries a failed step through to the program's end. IOCHECK turns a
 * nonzero INOUTRES into a call of program_end with the call site's place. There the console is
 * closed and the signal handlers are restored before any message is written, and ProgramEnd is
 * thrown last.
 */
#include "runtime.h"

#include <cstdio>
#include <string_view>

#include "console.h"
#include "signals.h"

std::uint16_t INOUTRES = 0;
std::uint16_t EXITCODE = 0;
std::optional<CodePlace> ERRORADDR;

CodePlace place_of(const char* file_name, unsigned line) {
  // The segment names the source file, the offset its line: distinct per
  // call site and the same on every run and every build.
  std::string_view file = file_name;
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
          static_cast<std::uint16_t>(line)};
}

std::string failure_message(std::uint16_t code, CodePlace place) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", code & 0xFFu,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

void IOCHECK(const char* file, unsigned line) {
  if (INOUTRES == 0) return;
  const std::uint16_t number = INOUTRES;
  // Cleared before the end begins, so the number survives only in the local copy.
  INOUTRES = 0;
  program_end(number, place_of(file, line));
}

void program_end(std::uint16_t code, std::optional<CodePlace> place) {
  EXITCODE = code;
  ERRORADDR = place;
  close_console();
  restore_signal_handlers();
  if (ERRORADDR) write_outside_console(failure_message(EXITCODE, *ERRORADDR));
  throw ProgramEnd{EXITCODE & 0xFF};
}
