// The program's entry on the Windows console, the twin of the terminal's
// (terminal/terminal.cpp) behind the same terminal.h: the control handler
// is the runner's, as the terminal's signal handlers are, and every end
// goes through run_to_end, the console's loss among them.

// Without the window manager's part of <windows.h>, whose INPUT (the
// keyboard events of SendInput) would hide the console's.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "ctrl_events.h"
#include "program_run.h"
#include "terminal.h"
#include "win32_calls.h"
#include "windows_device.h"

namespace {

const Win32Calls kCalls{};

// Windows ends no run by a signal in the middle of a step: Ctrl-C and
// Ctrl-Break come as the break key, and a closed window ends the process
// as the system ends it. No file is left to remove.
constinit const FileStepHooks kFileSteps{console_file_step::show_screen, console_file_step::attend,
                                         console_file_step::attention_pending};

void take_ctrl_events() {
  ctrl_break_event();  // made before the handler can need it
  kCalls.set_ctrl_handler(on_console_ctrl, TRUE);
}

void give_ctrl_events_back() { kCalls.set_ctrl_handler(on_console_ctrl, FALSE); }

constexpr EndSteps kEndOnConsole{[] {
                                   close_console();
                                   give_ctrl_events_back();
                                 },
                                 [](const std::string& message) { write_outside_console(message); }};

// Why the program cannot run where it was started, or nothing.
const char* console_refusal(HANDLE input, HANDLE output) {
  DWORD mode = 0;
  if (!kCalls.get_console_mode(input, &mode)) return "standard input is not the console";
  if (!kCalls.get_console_mode(output, &mode)) return "standard output is not the console";
  return nullptr;
}

}  // namespace

int run_on_device(ConsoleDevice& device, void (*program)()) {
  ASSIGNCRT(device);
  return run_to_end(program, kEndOnConsole);
}

const FileStepHooks& terminal_file_steps() { return kFileSteps; }

int run_on_terminal(void (*program)(), void (*prepare)(const TerminalTraits& terminal)) {
  const HANDLE input = kCalls.get_std_handle(STD_INPUT_HANDLE);
  const HANDLE output = kCalls.get_std_handle(STD_OUTPUT_HANDLE);
  if (const char* refusal = console_refusal(input, output)) {
    std::fprintf(stderr, "lexvocab: %s\n", refusal);
    return 1;
  }
  take_ctrl_events();
  WindowsConsoleDevice console(input, output, kCalls);
  // The console's keys come as the PC's characters, so a typed name is PC
  // text, whatever the console's code pages.
  prepare(TerminalTraits{false});
  if (!console.start()) {
    give_ctrl_events_back();
    std::fprintf(stderr, "lexvocab: the console refused its input mode\n");
    return 1;
  }
  return run_on_device(console, program);
}
