#pragma once
// The character set the locale gives text: the terminal's, and that of the
// text the forms read and write without it.

// True when it is UTF-8.
bool locale_is_utf8();
