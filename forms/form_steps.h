#pragma once
// The forms' work on a word file already bound to its name, each as the
// screen's workflow of the same kind reads or writes it. The lines given
// are checked, in PC characters and cut as the form keeps its words. Each
// ends, on a failed file request, through IOCHECK.

#include "line_spool.h"
#include "pc_text.h"
#include "text_file.h"
#include "word_checks.h"
#include "word_limits.h"

// What each form that writes takes of the words it is given: Add's longest
// typed line; a word of a new file, and no more than a new file takes.
inline constexpr WordRules kAddedWords{kLongestInputLine, 0, "a typed word"};
inline constexpr WordRules kNewFileWords{kWordLength, kMostEntries, "a word of a new file"};

// Writes each word of `file`, read as Display reads it, to standard output
// as the screen shows it (`utf8`: shown_glyph) and an LF, in large blocks;
// the last goes out after the close.
void list_words(TextFile& file, bool utf8);
// Adds `lines` (kAddedWords) to the end of `file`, as Add does.
void add_words(TextFile& file, LineSpool& lines);
// Makes `file` anew from `lines` (kNewFileWords), as Make a new file does.
void make_file(TextFile& file, LineSpool& lines);
