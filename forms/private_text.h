#pragma once
// The private text file an editor is given: made new, for the user alone,
// in the temporary directory, and named after the word file, so that the
// editor shows which file it is.

#include <string>
#include <string_view>

#include "file_calls.h"

// $TMPDIR's value `tmpdir` when it is set and not empty, else /tmp.
std::string temporary_directory(const char* tmpdir);

// Makes a new file of mode 0600 in `directory`, named after the last part
// of `word_file` ("lists/words.dat" gives "words.dat-XXXXXX.txt", the X
// standing for letters and digits), with O_EXCL so that nothing already
// there is taken over, and writes `text` to it. Gives 0 with its name in
// `path`, or the errno of the call that failed; then no file is left.
int make_private_text(std::string_view directory, std::string_view word_file, std::string_view text, std::string& path,
                      const FileCalls& calls = posix_file_calls());

// The whole of the file `path` into `text`: 0, or the errno of the call
// that failed.
int read_private_text(const std::string& path, std::string& text, const FileCalls& calls = posix_file_calls());
