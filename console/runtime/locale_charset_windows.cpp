#include <windows.h>

#include "locale_charset.h"

// A console's text is in its output code page: UTF-8 when that is 65001,
// as a user may set it (chcp 65001) or the program while it runs. Without
// a console (output to a file or pipe) there is none, and the text is the
// PC's own.
bool locale_is_utf8() { return ::GetConsoleOutputCP() == CP_UTF8; }
