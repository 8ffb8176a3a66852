#pragma once
// The process's signal handlers. Handlers only set flags and write a byte to
// a self-pipe, so a waiting poll wakes; the console does the real work at its
// next step. Crashes are the exception: they cannot wait, so their handler
// runs the terminal's async-signal-safe emergency restore and dies.
//
// No handler restarts an interrupted system call: a word-file step that
// blocks (a FIFO, a stalled mount) or a write to a terminal that has stopped
// reading returns EINTR, so the program can look at what arrived. Three
// means make sure a step outside the console's own wait (which the
// self-pipe wakes) learns of what arrived; each serves an end the other two
// cannot, so none can go:
//
// - The flags (signals.cpp): what arrived, for the step that acts on it
//   (an interrupt, a stop, a continue, a new size, an end), and attention,
//   set by every handled signal: the one cheap question a step that never
//   blocks asks between its blocks (a count of an endless device, a large
//   copy), where a signal cuts into no wait and would otherwise be seen
//   only at the step's end, which may never come. Three more keep the
//   others honest: one reminder at a time, none in the console's own wait,
//   and a crash restores the terminal once. The other two means carry
//   nothing: they only cut into a call.
// - The input watch (tty_watch_input, posix_tty.h): in raw mode a typed
//   key raises no signal, so a Ctrl-C typed while a step is blocked in a
//   call would wait for the call's end; a second open of the terminal
//   raises kInputSignal whenever input arrives, which cuts into it. No flag
//   is set by a key, and the reminder only repeats what a signal began.
// - The reminder: a signal (the watch's too) that comes after a step's
//   last look but before its call has begun to wait cuts into nothing, and
//   the call would wait for the next one, maybe for ever. So a signal that
//   comes anywhere but in the console's own wait sets off kReminderSignal,
//   again every kReminderDelay for as long as the attention it asked for
//   has not been taken, only to cut into the call. A flag is not looked at
//   inside a call, and the watch raises its signal once per arrival. Where
//   the system has no POSIX timers (macOS) there is no reminder.

#include <signal.h>

#include <chrono>

// Installs the handlers; the old ones are kept for the restore.
void install_signal_handlers();
// Puts back the handlers found at start-up. Safe to call twice.
void restore_signal_handlers();

// The program has no children, so this signal comes from nothing else; its
// default is to ignore it, so a late one can never end the program.
inline constexpr int kReminderSignal = SIGCHLD;
inline constexpr std::chrono::milliseconds kReminderDelay{10};

// A terminal that hangs up sends nothing to a program that is not its
// session leader, and SIGHUP may be ignored: while a word-file step blocks
// or runs on, the reminder comes every kTerminalWatchDelay and asks for
// attention as a signal would, so that the console looks at the terminal
// (and finds the hang-up) within that time. One call arms it once; the
// console's own wait, which sees a hang-up itself, calls it off.
inline constexpr std::chrono::milliseconds kTerminalWatchDelay{50};
void watch_terminal_soon();

// Around the console's wait for keys: no reminder is needed in it, and one
// that is due is called off, so it does not wake the wait for nothing.
void begin_wait_on_wakeups();
void end_wait_on_wakeups();

// The read end of the self-pipe, or -1 before the handlers are installed.
int signal_wakeup_fd();
// Empties the self-pipe once its wake-up has been seen.
void drain_signal_wakeups();

// True when a handled signal has arrived since the last take_attention(),
// input on the terminal included (kInputSignal, which the terminal back end
// asks for): a cheap question for a step that may run on without end.
bool attention_pending();
void take_attention();

// Each is true once after its signal has arrived.
bool take_interrupt();  // SIGINT: Ctrl-C from outside
bool take_suspend();    // SIGTSTP (never, when it was ignored at start-up)
bool take_continue();   // SIGCONT
bool take_resize();     // SIGWINCH
bool resize_pending();  // SIGWINCH has come and not been taken yet
// A signal that asks the program to end (SIGTERM, SIGHUP, SIGQUIT and every
// other whose default action ends a process), or 0.
int take_termination();

// The file an end by a signal removes first (file_step.h's
// remove_at_signal_end): one at a time, nullptr for none.
void remove_at_signal_end(const char* path);
// What an end by a signal undoes before the program dies by it
// (signal_end.h): the file to remove is removed and the handlers found at
// start-up are put back.
void prepare_signal_end();
// Stops the process as SIGTSTP would have; returns once it is continued.
void stop_by_signal();
