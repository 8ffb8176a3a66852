#pragma once
// Descriptors 0, 1 and 2 are standard input, output and error, whatever the
// program opens later: a word file opened while one of them is closed would
// take its number, and a reason line meant for standard error would land
// among the words.

// Opens each of 0, 1 and 2 that is closed on /dev/null (an empty input, a
// discarding output), so every later open gets a number above them. False
// when one of them is closed and cannot be filled; the program must not go
// on then.
bool open_closed_standard_descriptors();
