#pragma once
// Every call the console makes on the terminal, in one place. This is the
// only file that knows termios.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "undo_list.h"

// What the program has changed on the terminal, as the steps that undo it
// (undo_list.h). Raw mode and the input watch put theirs on here; the back
// end puts on those of the control sequences it sends, and carries the
// steps out at every end.
UndoList& tty_changes();
// Carries out a step taken off the list that is not bytes: the input watch
// closed, or the saved modes put back, once all output has drained when
// `drain` (a terminal that has hung up or stopped reading drains nothing).
void tty_undo(const TtyUndo& step, bool drain);
// For a crash: every step on the list carried out at once, with
// async-signal-safe calls only (the bytes in one write, the modes put back
// without waiting for the output to drain).
void tty_emergency_restore();

// Saves the terminal's modes, to be put back at every end. False when they
// cannot be read.
bool tty_save_modes(int in_fd, int out_fd);
// Raw mode on top of the saved modes, its undo on the list. Called again
// after a resume, since the shell may have changed the modes meanwhile.
bool tty_set_raw();
// Drops input that has arrived but not been read.
void tty_discard_input(int fd);

// Writes all of `bytes`, across EINTR, short writes and EAGAIN. False on a
// failure such as EIO, when the terminal has gone.
bool tty_write_all(int fd, std::string_view bytes);

enum class TtyWrite { Done, Interrupted, Gone };
// Writes `bytes` on, across short writes and EAGAIN, and takes off what has
// gone. Interrupted: a signal came while the terminal was not taking
// output (it has stopped reading), and the rest is still in `bytes`.
TtyWrite tty_write(int fd, std::string_view& bytes);
// Drops what was written but the terminal has not taken yet.
void tty_discard_output(int fd);

// Has the terminal raise kInputSignal (compat.h) whenever input arrives,
// through a file description of its own (so the shell's is untouched, and
// closing it ends the watch): a word-file step that blocks is interrupted
// by a typed Ctrl-C. Its undo, the close, goes on the list.
void tty_watch_input(int in_fd);

enum class TtyWait { Input, Wakeup, Timeout, HangUp };
// Waits for input on `fd` or a byte on `wakeup_fd` (-1: none), at most
// `limit` (nullopt: as long as it takes).
TtyWait tty_wait(int fd, int wakeup_fd, std::optional<std::chrono::milliseconds> limit);
// Reads what is there: the count, 0 when the terminal has gone (end of file
// or EIO), or -1 when nothing was there after all.
ssize_t tty_read(int fd, void* buffer, std::size_t size);

struct TtySize {
  int columns;
  int rows;
};
// The terminal's size; a terminal that does not know (0x0) counts as 80x25.
TtySize tty_size(int fd);
