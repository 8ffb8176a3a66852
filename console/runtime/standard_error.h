#pragma once
// What the run-time writes to standard error, which may be a pipe whose
// reader is gone or a full file: the write then fails quietly, and the
// program goes on to the end it was making.

#include <string_view>

void write_to_standard_error(std::string_view text);
