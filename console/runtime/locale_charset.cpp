#include "locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool names_utf8(const char* codeset) {
  if (codeset == nullptr) return false;
  return strcasestr(codeset, "UTF-8") != nullptr || strcasestr(codeset, "UTF8") != nullptr;
}

}  // namespace

bool locale_is_utf8() {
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
