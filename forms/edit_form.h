#pragma once
// lexvocab --edit NAME: the words of a word file handed to the user's
// editor as text, one a line, and the edited text made the file's words
// with Make's safety whole, once every line is a word and the file is as
// it was read.

#include "form_calls.h"
#include "text_file.h"

// Edits `file`, bound to its name already (`utf8`: text outside is UTF-8).
// Returns after a save or when nothing changed; every other end goes
// through program_end: 1 with its lines on standard error (the last naming
// the text file when it is kept), a failed file request's number with its
// reason line, or the signal that ended the program meanwhile. Its reads of
// standard input and its spool go through `calls`.
void edit_words(TextFile& file, bool utf8, const FormCalls& calls = posix_form_calls());
