#pragma once
// The command-line forms' own steps, flat procedures over the program
// state as the workflows are: F is bound to the name already, and the given
// words are checked and in PC characters. Each ends, on a failed file
// request, through IOCHECK.

#include <string>
#include <vector>

// The words given on the command line or standard input, checked.
extern std::vector<std::string> GIVEN_WORDS;
// The locale's character set is UTF-8: words are shown as the screen shows them.
extern bool SHOWN_IN_UTF8;

// Writes each word of F, read as Display reads it, and an LF.
void LIST();
// Adds the given words to the end of F, as Add does, each cut to the
// longest typed line.
void APPEND();
// Makes F anew from the given words, as Make a new file does: each cut to
// a word of a new file, at most a new file's number of them.
void MAKE();
// Hands the words of F to the user's editor and makes F anew from the
// edited text (edit_form.h).
void EDIT();
