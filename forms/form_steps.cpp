#include "form_steps.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "pc_text.h"
#include "runtime.h"
#include "short_string.h"
#include "standard_output.h"

namespace {

// As many bytes of lines as fill one block of output at most.
constexpr std::size_t kPlainStretch = BlockOutput::kBlock / longest_shown(1);

}  // namespace

void list_words(TextFile& file, bool utf8) {
  // Read from start to end in large blocks: a million lines cost a few
  // hundred system calls. Untouched until a run lists, so it takes no
  // memory in any other.
  static std::array<std::uint8_t, std::size_t{128} * 1024> blocks;
  file.read_in(blocks);
  BlockOutput out;
  ShortString<kStringLength> word;
  file.open_read();
  IOCHECK();
  for (;;) {
    const bool at_end = file.at_eof();
    IOCHECK();
    if (at_end) break;
    // Most lines are plain and go in long stretches; any other is read
    // and shown on its own.
    const auto lines = file.take_plain_lines(kPlainStretch, kStringLength);
    if (!lines.empty()) {
      out.took(put_lines_as_shown(lines, utf8, out.room_for(longest_shown(lines.size()))));
      continue;
    }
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

void add_words(TextFile& file, LineSpool& lines) {
  file.open_append();
  IOCHECK();
  lines.write_to(file);
  file.close();
  IOCHECK();
}

void make_file(TextFile& file, LineSpool& lines) {
  file.create();  // an existing file is emptied now, once its words are in the backup
  IOCHECK();
  lines.write_to(file);
  file.close();
  IOCHECK();
}
