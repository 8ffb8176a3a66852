// Another lexvocab for the Windows tests of real files: a second process
// that holds a word file open for appending, with a line written (so its
// lock is taken), while the test looks; or only runs, so that its number
// is a run still going. It signals the event named first once it holds
// what it was asked to, waits for the one named second, then writes its
// last line and closes.
//
//   holder hold LOCKED RELEASE FILE    "cat" and "dog", then "emu"
//   holder run LOCKED RELEASE

#include <windows.h>

#include <cstring>

#include "runtime.h"
#include "text_file.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const bool hold = std::strcmp(argv[1], "hold") == 0;
  if (hold && argc < 5) return 2;
  HANDLE held = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE release = ::OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (held == nullptr || release == nullptr) return 3;
  TextFile file;
  if (hold) {
    file.use_utf8_names(true);
    file.bind(argv[4]);
    file.open_append();
    // Both lines go out, under the lock, before the test is told.
    file.write_line("cat");
    file.write_lines("dog\r\n");
    if (INOUTRES != 0) return 4;
  }
  ::SetEvent(held);
  if (::WaitForSingleObject(release, INFINITE) != WAIT_OBJECT_0) return 5;
  if (hold) {
    file.write_line("emu");
    file.close();
    if (INOUTRES != 0) return 6;
  }
  return 0;
}
