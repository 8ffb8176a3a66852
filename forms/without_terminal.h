#pragma once
// The run of a form: without the terminal, so the console never comes up,
// no handler goes in but SIGXFSZ ignored, and the screen is never touched.

#include <functional>

// What a write into a pipe or FIFO whose reader has gone does: ends the
// program by SIGPIPE, quietly, as it ends any filter (`| head`); or fails
// the write with its number, as on the screen, so a word that did not
// reach a word file that is a FIFO is reported.
enum class ReaderGone { EndsTheProgram, FailsTheWrite };

// Runs `form` to its end (run_to_end) and gives the exit status: 0 when it
// returns, or the status of the end it met. A failure stop writes only its
// reason line, on standard error, whatever standard error is; an end by a
// signal dies by it.
int run_without_terminal(const std::function<void()>& form, ReaderGone reader_gone);
