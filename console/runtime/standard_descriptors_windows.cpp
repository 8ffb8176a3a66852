#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "standard_descriptors.h"

// Windows gives a file opened later a handle of its own, never the place of
// a missing standard one; but a program started without one (detached, or
// by a service) has the C library's 0, 1 or 2 unbound, and a read or write
// there fails. Each is opened on NUL, as on POSIX, and made the standard
// handle too, so every layer sees an empty input or a discarding output.
bool open_closed_standard_descriptors() {
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) >= 0) continue;  // -1 unbound, -2 no handle behind it
    const int nul = ::_open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (nul < 0) return false;
    if (nul != fd) {
      const bool moved = ::_dup2(nul, fd) == 0;
      ::_close(nul);
      if (!moved) return false;
    }
    ::SetStdHandle(kStandard[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
  }
  return true;
}
