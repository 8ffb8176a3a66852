#pragma once
// The forms' standard streams on Windows, made to carry bytes as they do on
// POSIX: every stream in binary mode, so that no LF becomes CR LF and no
// Ctrl-Z ends a read; and, while a form runs, the console (where the
// program has one, whether or not its streams are redirected) reading and
// showing UTF-8, the text the forms speak: the console's output code page
// is what says whether text outside is UTF-8. The console's code pages are its own, shared with the shell that
// started the program, so the old ones are given back at every end: the
// run's own, and an end by Ctrl-C, Ctrl-Break or the window's close, which
// the system makes on a thread of its own.

#include "stream_calls.h"

// Whether the descriptor `fd` is the console itself. A character device is
// not enough: NUL is one too, and isatty() says yes to it.
bool is_console(int fd, const StreamCalls& calls = {});

class ConsoleText {
 public:
  // Puts descriptors 0, 1 and 2 in binary mode, and sets the console's
  // input and output code pages to UTF-8 when the program has a console.
  explicit ConsoleText(const StreamCalls& calls = {});
  // Gives the old code pages back.
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  const StreamCalls& calls_;
};
