#include "console_text.h"

#include <fcntl.h>

#include <atomic>

namespace {

// What is to be given back, for whichever end comes first: the run's, or
// the control handler's on the system's thread.
struct OldCodePages {
  UINT input = 0;  // 0: left as it was
  UINT output = 0;
  const StreamCalls* calls = nullptr;
};
OldCodePages old_pages;
std::atomic<bool> owed{false};

void give_back() {
  if (!owed.exchange(false)) return;
  if (old_pages.input != 0) old_pages.calls->set_input_code_page(old_pages.input);
  if (old_pages.output != 0) old_pages.calls->set_output_code_page(old_pages.output);
}

// Gives the code pages back and lets the event go on to its default: the
// end of the process.
BOOL WINAPI give_back_at_end(DWORD) {
  give_back();
  return FALSE;
}

constexpr int kStandardDescriptors[] = {0, 1, 2};

}  // namespace

bool is_console(int fd, const StreamCalls& calls) {
  const auto handle = reinterpret_cast<HANDLE>(calls.os_handle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && calls.file_type(handle) == FILE_TYPE_CHAR &&
         calls.get_console_mode(handle, &mode) != FALSE;
}

ConsoleText::ConsoleText(const StreamCalls& calls) : calls_(calls) {
  for (const int fd : kStandardDescriptors) calls_.set_mode(fd, _O_BINARY);  // one not open has no mode to set
  // Without a console the pages are 0: there is nothing to set. A page
  // that is UTF-8 already is left alone.
  const auto changed = [](UINT page) { return page == CP_UTF8 ? 0 : page; };
  const UINT input = changed(calls_.input_code_page());
  const UINT output = changed(calls_.output_code_page());
  if (input == 0 && output == 0) return;
  old_pages = {input, output, &calls_};
  // The handler goes in before the change it undoes; giving back a page
  // the console refused to change sets it to what it is.
  calls_.set_ctrl_handler(give_back_at_end, TRUE);
  owed.store(true);
  if (old_pages.input != 0) calls_.set_input_code_page(CP_UTF8);
  if (old_pages.output != 0) calls_.set_output_code_page(CP_UTF8);
}

ConsoleText::~ConsoleText() {
  if (old_pages.calls != &calls_) return;  // nothing was changed
  give_back();
  calls_.set_ctrl_handler(give_back_at_end, FALSE);
  old_pages = {};
}
