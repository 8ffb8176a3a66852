#pragma once
// The words a form is given: its arguments or, with none, standard input's
// lines, each ended by LF or CR LF (the last line end may be missing; an
// empty line is an empty word, no input gives no words). Standard input is
// read a block at a time and each line handed on in parts as they arrive,
// so a line of any length and any number of lines take the same memory.
// On a UTF-8 locale a byte-order mark at the very start, which some
// editors write, is no part of the first word.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form_calls.h"
#include "word_checks.h"

// Takes the words into `words`, every line in its place before the word
// file is touched. Why the call is refused (a word that cannot be typed,
// more words than the form takes, standard input or the temporary file
// that cannot be used), or nothing. The arguments are all checked before
// their count; standard input is read only as far as it decides: a refused
// word, or the word past the most and whether any follows it.
std::optional<std::string> take_words(std::span<const char* const> args, WordChecks& words,
                                      const FormCalls& calls = posix_form_calls());

// The lines of `input` held whole (an edited text), by the same rules.
std::vector<std::string_view> lines_of(std::string_view input, bool utf8);
