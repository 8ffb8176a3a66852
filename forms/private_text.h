#pragma once
// The private text file an editor is given: made new, for the user alone,
// in the temporary directory, and named after the word file, so that the
// editor shows which file it is.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "file_calls.h"

// Which file the program made: the only one it reads back by that name.
struct MadeText {
  FileDevice device = 0;
  FileInode inode = 0;
  UserId owner = 0;
};

// $TMPDIR's value `tmpdir` when it is set and not empty, else /tmp. On
// Windows, the user's temporary folder (GetTempPathW's: TMP, then TEMP),
// whatever `tmpdir` says.
std::string temporary_directory(const char* tmpdir);

// Makes a new file of mode 0600 in `directory`, named after the last part
// of `word_file` ("lists/words.dat" gives "words.dat-XXXXXX.txt", the X
// standing for letters and digits), with O_EXCL so that nothing already
// there is taken over, and writes `text` to it. Gives 0 with its name in
// `path` and which file it is in `made`, or the errno of the call that
// failed; then no file is left.
int make_private_text(std::string_view directory, std::string_view word_file, std::string_view text, std::string& path,
                      MadeText& made, const FileCalls& calls = posix_file_calls());

// How reading the text back ended.
enum class TextBack {
  Read,      // all of it is in `text`
  Replaced,  // the name no longer reaches the file made: another file, a link, no regular file
  TooLarge,  // more than `most` bytes: none of them read
  Failed,    // `errnum` says why
};

// The whole of the file `path` into `text`, if the name still reaches the
// regular file `made` describes (its device, inode and owner) and it holds
// at most `most` bytes. A link is not followed, and a FIFO put in its place
// cannot make the open wait.
TextBack read_private_text(const std::string& path, const MadeText& made, std::size_t most, std::string& text,
                           int& errnum, const FileCalls& calls = posix_file_calls());
