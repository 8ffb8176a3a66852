#pragma once
// The lines a form has checked and not yet written, each as the word file
// is to get it: its text, then CR LF. They are held in memory while they
// are few; beyond that they go on into a temporary file that has no name
// (so nothing is left of it however the program ends), and memory stays
// bounded whatever standard input holds, while no line is written before
// every word has been checked.

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form_calls.h"
#include "text_file.h"
#ifndef _WIN32
#include "ignored_signal.h"
#endif

class LineSpool {
 public:
  // The bytes held in memory before they go to the temporary file; also the
  // most that one block to the word file holds.
  static constexpr std::size_t kHeld = std::size_t{1} << 20;
  // The longest line these are given, with its CR LF; room is always kept
  // for one beyond kHeld.
  static constexpr std::size_t kLongestLine = 512;

  explicit LineSpool(const FormCalls& calls = posix_form_calls());
  ~LineSpool();
  LineSpool(const LineSpool&) = delete;
  LineSpool& operator=(const LineSpool&) = delete;

  // Puts `text` at the end of the line being made.
  void add(std::string_view text) {
    std::memcpy(bytes_.get() + held_, text.data(), text.size());
    held_ += text.size();
  }
  // Ends the line being made. 0, or the errno of the temporary file that
  // could not be made or take the lines.
  int end_line();
  // Every line in its place, once the last has been ended and before the
  // word file is touched. 0 or an errno, as end_line.
  int finish();
  // Why a temporary file failed, as the line that refuses the call says it.
  std::string refusal(int errnum) const;

  // Sends every line to `file`, open for writing, in blocks of whole lines,
  // each at most kHeld + kLongestLine bytes; a failed write ends the program
  // through IOCHECK, and a temporary file that cannot be read back ends it
  // with 1 after a line on standard error.
  void write_to(TextFile& file);

 private:
  int spill();              // what is held goes to the temporary file
  int make_file();          // the temporary file, without a name
  std::string_view next();  // the next block of whole lines; empty after the last
  void fill();              // the buffer from the temporary file, after the part line carried

  const FormCalls& calls_;
  std::unique_ptr<char[]> bytes_;
  std::size_t held_ = 0;     // bytes in the buffer
  std::size_t carried_ = 0;  // of them, the part line a read back ended in, at the end
  int fd_ = -1;              // the temporary file, once there is one
  std::string folder_;       // where it is made
#ifndef _WIN32
  // Past the file-size limit a write to it fails rather than ending the
  // program, as the word file's does (Windows has no such signal).
  std::optional<IgnoredSignal> no_file_size_;
#endif
};
