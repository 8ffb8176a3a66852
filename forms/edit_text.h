#pragma once
// The two halves of --edit's round trip, over bytes alone: a word file as
// the text an editor is given (the text --list writes), and the edited
// text's lines back as words, checked as --add checks them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line that cannot make the trip, counted from 1, and why: the end of a
// sentence that starts with the line ("is longer than ...").
struct LineFault {
  std::size_t line;
  std::string why;
  friend bool operator==(const LineFault&, const LineFault&) = default;
};

// The first line of the word file `bytes` that the text could not give
// back unchanged: one longer than reading keeps, one whose line end is not
// CR LF, bytes behind a Ctrl-Z end mark, or a control byte in a word. The
// file's last line may lack its line end, and a Ctrl-Z may be its last
// byte: neither changes a word.
std::optional<LineFault> round_trip_fault(std::string_view bytes);

// The words of `bytes` (a file that round_trip_fault passes) one a line,
// each followed by an LF, as the screen shows them (UTF-8 on `utf8`,
// otherwise the bytes themselves).
std::string text_of_words(std::string_view bytes, bool utf8);

// The lines of the edited `text` (LF or CR LF line ends, the last one
// optional; on `utf8` a byte-order mark at its start dropped, as some
// editors write one) as the PC characters of `words`, each checked as a typed word
// is; a word longer than a typed line is refused rather than cut. Gives
// every line that cannot be a word, in order: none when all can.
std::vector<LineFault> word_faults(std::string_view text, bool utf8, std::vector<std::string>& words);
