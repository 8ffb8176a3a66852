#pragma once
// LEXVOCAB_LINUX is 1 where the Linux extras are compiled, and 0 where only
// their POSIX fallbacks are: on every other system, and on Linux too when
// LEXVOCAB_PORTABLE is defined (the portable preset tests the fallbacks).
// Use `#if LEXVOCAB_LINUX` around a Linux-only call, beside its fallback.

#if defined(__linux__) && !defined(LEXVOCAB_PORTABLE)
#define LEXVOCAB_LINUX 1
#else
#define LEXVOCAB_LINUX 0
#endif
