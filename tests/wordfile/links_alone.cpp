// A program built from the word file and the run-time services alone, as
// any other program could use them: it must link with no console at all,
// and its steps then go on without a screen. It makes a word file, makes it
// anew (so the old words go to a backup), adds to it and reads it back;
// exit status 0 when every word is where it should be.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime.h"
#include "text_file.h"

namespace {

bool holds(TextFile& file, std::initializer_list<std::string_view> words) {
  file.open_read();
  for (const std::string_view word : words) {
    char line[40];
    if (file.at_eof() || std::string_view(line, file.read_line(line)) != word) return false;
  }
  const bool ended = file.at_eof();
  file.close();
  return ended && INOUTRES == 0;
}

}  // namespace

int main() {
  char dir[] = "/tmp/lexvocab-links-alone-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string name = std::string(dir) + "/w.dat";
  TextFile file;
  file.bind(name);
  file.create();
  file.write_line("cat");
  file.close();
  file.create();  // the cat goes to w.dat~ first
  file.write_line("dog");
  file.close();
  file.open_append();
  file.write_line("emu");
  file.close();
  bool good = INOUTRES == 0 && holds(file, {"dog", "emu"});
  file.bind(name + "~");
  good = good && holds(file, {"cat"});
  unlink((name + "~").c_str());
  unlink(name.c_str());
  rmdir(dir);
  if (!good) std::fprintf(stderr, "links_alone: the words are not where they should be\n");
  return good ? 0 : 1;
}
