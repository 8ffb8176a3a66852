/*
 * Does the work of the word forms. Listing, appending and making pass words between F and the
 * program state's strings, with IOCHECK after each file request, while editing is handed to
 * edit_words.
 */
#include "word_forms.h"

#include <algorithm>

#include "console.h"
#include "edit_form.h"
#include "pc_text.h"
#include "program_state.h"
#include "read_ahead.h"
#include "runtime.h"
#include "standard_output.h"
#include "workflows.h"

std::vector<std::string> GIVEN_WORDS;
bool SHOWN_IN_UTF8 = false;

void LIST() {
  BlockOutput out;
  F.use_calls(read_ahead_file_calls());
  F.open_read();
  IOCHECK();
  for (;;) {
    const bool at_end = F.at_eof();
    IOCHECK();
    if (at_end) break;
    F.read_line(WO);
    IOCHECK();
    // The extra byte is for the LF: a word of 3 characters asks for 13 bytes.
    char* to = put_as_shown(WO.view(), SHOWN_IN_UTF8, out.room_for(longest_shown(WO.size()) + 1));
    *to++ = '\n';
    out.took(to);
  }
  F.close();
  IOCHECK();
  out.flush();
}

void APPEND() {
  F.open_append();
  IOCHECK();
  for (const std::string& word : GIVEN_WORDS) {
    WOR.assign(std::string_view(word).substr(0, kLongestInputLine));
    F.write_line(WOR.view());
    IOCHECK();
  }
  F.close();
  IOCHECK();
}

void MAKE() {
  HOWMANY = static_cast<std::int16_t>(std::min<std::size_t>(GIVEN_WORDS.size(), kMostEntries));
  // AR1 counts from 1 and the vector from 0, so AR1[1] takes GIVEN_WORDS[0].
  for (int i = 1; i <= HOWMANY; ++i) AR1[i].assign(GIVEN_WORDS[static_cast<std::size_t>(i - 1)]);
  F.create();
  IOCHECK();
  WRITE_NEW_FILE();
}

void EDIT() { edit_words(F, SHOWN_IN_UTF8); }
