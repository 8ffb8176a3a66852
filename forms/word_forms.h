#pragma once
// The forms' work on a word file already bound to its name, each as the
// screen's workflow of the same kind reads or writes it. The words given
// are checked and in PC characters. Each ends, on a failed file request,
// through IOCHECK.

#include <span>
#include <string>

#include "text_file.h"

// Writes each word of `file`, read as Display reads it, to standard output
// as the screen shows it (`utf8`: shown_glyph) and an LF, in large blocks;
// the last goes out after the close.
void list_words(TextFile& file, bool utf8);
// Adds `words` to the end of `file`, as Add does, each cut to the longest
// typed line.
void add_words(TextFile& file, std::span<const std::string> words);
// Makes `file` anew from `words`, as Make a new file does: each cut to a
// word of a new file, and no more than a new file takes.
void make_file(TextFile& file, std::span<const std::string> words);
