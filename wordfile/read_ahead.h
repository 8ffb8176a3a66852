#pragma once
// The word file's calls for a long read from start to end (--list): the
// file is still read in blocks of 128 bytes, but each block comes from a
// large read ahead, so a million lines cost a few hundred system calls
// rather than tens of thousands.

#include "file_calls.h"

// The POSIX calls, with read() served from one read-ahead buffer for the
// one descriptor the word file has open; a seek or a close drops it.
const FileCalls& read_ahead_file_calls();
