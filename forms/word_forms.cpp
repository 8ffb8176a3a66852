/*
 * Words pass from a bound TextFile to standard output, or from the waiting lines into it, with
 * IOCHECK after each open, read and close so that a failure ends the form there.
 */
#include "word_forms.h"

#include <string_view>

#include "pc_text.h"
#include "runtime.h"
#include "short_string.h"
#include "standard_output.h"

void list_words(TextFile& file, bool utf8) {
  BlockOutput out;
  ShortString<kStringLength> word;
  file.open_read();
  IOCHECK();
  for (;;) {
    const bool at_end = file.at_eof();
    IOCHECK();
    if (at_end) break;
    file.read_line(word);
    IOCHECK();
    // Room is asked for the longest shown form plus the LF; took() is given the end really
    // reached.
    char* to = put_as_shown(word.view(), utf8, out.room_for(longest_shown(word.size()) + 1));
    *to++ = '\n';
    out.took(to);
  }
  file.close();
  IOCHECK();
  out.flush();
}

void add_words(TextFile& file, WaitingLines& lines) {
  file.open_append();
  IOCHECK();
  lines.write_to(file);
  file.close();
  IOCHECK();
}

void make_file(TextFile& file, WaitingLines& lines) {
  file.create();  // an existing file is emptied now, once its words are in the backup
  IOCHECK();
  lines.write_to(file);
  file.close();
  IOCHECK();
}
