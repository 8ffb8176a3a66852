#pragma once
// The numbers a failed file request leaves in INOUTRES.

#include <cstdint>

#include "file_calls.h"

inline constexpr std::uint16_t kNoSuchFile = 2;
inline constexpr std::uint16_t kNoSuchPath = 3;
inline constexpr std::uint16_t kNoFreeHandle = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kDiskFull = 101;  // a block taken only in part
// The word-file variable used in the wrong state. The workflows never do it;
// if a change ever made them, the program stops instead of losing words.
inline constexpr std::uint16_t kNotOpen = 103;
inline constexpr std::uint16_t kNotOpenForInput = 104;
inline constexpr std::uint16_t kNotOpenForOutput = 105;
inline constexpr std::uint16_t kWriteProtected = 150;
inline constexpr std::uint16_t kNotReady = 152;
inline constexpr std::uint16_t kGeneralFailure = 162;

// The number for a refused request; `path` is the name it was made for, or
// null when no name was involved (a read or write on an open file).
// The look at the name's folder goes through `calls`.
std::uint16_t error_number(int errnum, const char* path, const FileCalls& calls = posix_file_calls());
