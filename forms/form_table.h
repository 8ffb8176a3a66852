#pragma once
// The table of the command-line forms --list, --add, --make and --edit:
// their arguments checked as the screen would take them, then the form run
// without the terminal on its own word file. A new form is one more row of
// the table inside.

#include <span>
#include <string_view>

// Whether `option` names one of the forms.
bool is_word_form(std::string_view option);

// Runs the form `option` names with the arguments after it (NAME, then any
// words; for --list, more NAMEs; a first "--" ends the options), and gives
// the exit status: 0; 1 with one line on standard error for a usage error
// or text that cannot be typed or kept; a failed file request's number
// with its reason line (of several NAMEs, the first failure's).
int run_word_form(std::string_view option, std::span<const char* const> args);
