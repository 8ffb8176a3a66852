#include <windows.h>

#include "locale_charset.h"

// The program's arguments and environment come in the process's code
// page, which its manifest makes UTF-8 (honoured from Windows 10 1903 on);
// a console's text is in its output code page, UTF-8 when that is 65001,
// as a user may set it (chcp 65001) or the program while it runs. Where
// neither is, the text is the PC's own.
bool locale_is_utf8() { return ::GetACP() == CP_UTF8 || ::GetConsoleOutputCP() == CP_UTF8; }
