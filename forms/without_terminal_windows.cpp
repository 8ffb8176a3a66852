#include "program_run.h"
#include "without_terminal.h"

// Windows has no signal for a gone reader nor a file-size limit: such a
// write only fails, whichever the form.
int run_without_terminal(const std::function<void()>& form, ReaderGone) { return run_to_end(form); }
