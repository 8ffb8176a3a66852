#include "environment.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool names_utf8(const char* codeset) {
  if (codeset == nullptr) return false;
  return strcasestr(codeset, "UTF-8") != nullptr || strcasestr(codeset, "UTF8") != nullptr;
}

}  // namespace

std::optional<std::string_view> terminal_refusal() {
  if (isatty(STDIN_FILENO) != 1) return "standard input is not a terminal";
  if (isatty(STDOUT_FILENO) != 1) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set";
  if (std::strcmp(term, "dumb") == 0) return "the terminal (TERM=dumb) cannot place the cursor";
  return std::nullopt;
}

bool terminal_is_utf8() {
  // The variable that sets the character type, as the locale would take
  // it. Where it names a character set, that decides, and no locale files
  // need loading at start-up; otherwise the locale itself is asked.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    if (std::strchr(value, '.') != nullptr) return names_utf8(value);
    break;
  }
  return setlocale(LC_CTYPE, "") != nullptr && names_utf8(nl_langinfo(CODESET));
}
