#include "word_forms.h"

#include <algorithm>
#include <string_view>

#include "pc_text.h"
#include "runtime.h"
#include "short_string.h"
#include "standard_output.h"
#include "word_limits.h"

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
    char* to = put_as_shown(word.view(), utf8, out.room_for(longest_shown(word.size()) + 1));
    *to++ = '\n';
    out.took(to);
  }
  file.close();
  IOCHECK();
  out.flush();
}

void add_words(TextFile& file, std::span<const std::string> words) {
  file.open_append();
  IOCHECK();
  for (const std::string& word : words) {
    file.write_line(std::string_view(word).substr(0, kLongestInputLine));
    IOCHECK();
  }
  file.close();
  IOCHECK();
}

void make_file(TextFile& file, std::span<const std::string> words) {
  file.create();  // an existing file is emptied now, once its words are in the backup
  IOCHECK();
  for (const std::string& word : words.first(std::min(words.size(), static_cast<std::size_t>(kMostEntries)))) {
    file.write_line(std::string_view(word).substr(0, kWordLength));
    IOCHECK();
  }
  file.close();
  IOCHECK();
}
