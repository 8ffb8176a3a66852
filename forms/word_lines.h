#pragma once
// The words that standard input gives: one a line, each ended by LF or
// CR LF; the last line end may be missing. An empty line is an empty word;
// no input gives no words. Standard input is read a block at a time and
// each line handed on in parts as they arrive, so a line of any length and
// any number of lines take the same memory.

#include <optional>
#include <string>

#include "form_calls.h"
#include "typed_words.h"

// Takes standard input's words into `words` until the input ends, a word is
// refused, or `words` has more than its form takes; nothing is read beyond
// the block that decides. Why the call is refused ("cannot read standard
// input: ..." or the word's refusal), or nothing.
std::optional<std::string> take_standard_input(TypedWords& words, const FormCalls& calls = posix_form_calls());
