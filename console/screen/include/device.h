#pragma once
// What the console needs of a real screen and keyboard. The terminal back
// end is one; tests drive the console through a scripted one.

#include <string_view>

#include "key.h"
#include "screen.h"

// What a device may ask of the console that drives it, given to the device
// when it is made. Questions only: the device never calls into the
// console's steps, so nothing it is in the middle of is shown, restored or
// ended under it.
struct ConsoleQuestions {
  // Asked while a write waits on a terminal that has stopped taking output:
  // true when a Ctrl-Break has arrived that the console will act on. The
  // device then gives up what it has not sent and returns, and the console
  // acts on the break as soon as it has, drawing the screen anew. Answering
  // may collect keys (collect_keys); it never shows the screen, restores
  // the terminal or ends the program.
  bool (*break_pending)() = [] { return false; };
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Moves the keys that have arrived into `keys`, as far as it has room.
  // With `wait`, returns only once `keys` holds at least one key.
  virtual void collect_keys(KeyQueue& keys, bool wait) = 0;
  // True when a signal or a key has arrived since keys were last collected:
  // one load, cheap enough to ask after every block a word-file step reads.
  virtual bool attention_pending() = 0;
  // A word-file step is under way, or goes on after an attend: a terminal
  // whose hang-up no signal announces (SIGHUP ignored, the program not the
  // session leader) is looked at again soon, so that the step ends.
  virtual void watch_during_file_step() {}
  // Drops everything typed ahead that has not been collected yet.
  virtual void discard_input() = 0;
  // Makes the device show `screen` (and sound its bells), after what
  // stage() kept, in one write.
  virtual void show(Screen& screen) = 0;
  // Works out what shows `screen` as it stands and keeps it for the next
  // show: a bell rung next sounds after the text written before it.
  virtual void stage(Screen& screen) { (void)screen; }
  // Ctrl-Break's echo, ^C and a line end, which the console has also
  // written to `screen` and is about to show: a device that cannot show
  // the screen just now (a terminal too small for it shows a notice
  // instead) shows the echo on its own, so the end looks as it does
  // everywhere else.
  virtual void show_break_echo(std::string_view echo) { (void)echo; }
  // Gives the terminal back as it was found. Safe to call twice.
  virtual void restore() = 0;
  // Writes `text` on standard output, outside the screen model, after restore.
  virtual void write_after_restore(std::string_view text) = 0;
};
