// A program started without standard handles, for the test of
// open_closed_standard_descriptors: its exit code says which step did not
// hold (0: each of 0, 1 and 2 opened on NUL, an empty input, a discarding
// output, and the standard handles set to them).

#include <io.h>
#include <windows.h>

#include <initializer_list>

#include "standard_descriptors.h"

int main() {
  if (::_get_osfhandle(1) >= 0) return 2;  // started with one: nothing shown
  if (!open_closed_standard_descriptors()) return 3;
  char got = 0;
  if (::_read(0, &got, 1) != 0) return 4;
  if (::_write(1, "x", 1) != 1 || ::_write(2, "x", 1) != 1) return 5;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_CHAR) return 6;
  }
  return 0;
}
