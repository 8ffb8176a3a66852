/*
 * Checks standard input, standard output and TERM in turn; the first failure gives the reason, a
 * string literal, so the returned view stays valid.
 */
#include "environment.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

std::optional<std::string_view> terminal_refusal() {
  if (isatty(STDIN_FILENO) != 1) return "standard input is not a terminal";
  if (isatty(STDOUT_FILENO) != 1) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  // Null is ruled out before strcmp reads it; an empty TERM counts as unset.
  if (term == nullptr || *term == '\0') return "TERM is not set";
  if (std::strcmp(term, "dumb") == 0) return "the terminal (TERM=dumb) cannot place the cursor";
  return std::nullopt;
}
