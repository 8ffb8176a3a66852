// lexvocab: keeps the vocabulary word files of LEXORIAN.

#include "command_line.h"
#include "program_state.h"
#include "standard_descriptors.h"
#include "terminal.h"
#include "workflows.h"

namespace {

// Names reach the file system as the terminal spells them.
void follow_terminal(const TerminalTraits& terminal) { F.use_utf8_names(terminal.utf8); }

}  // namespace

int main(int argc, char** argv) {
  // Nothing can be said when this fails: standard error may be the
  // descriptor that is missing.
  if (!open_closed_standard_descriptors()) return 1;
  if (const auto status = answer_command_line(argc, argv)) return *status;
  return run_on_terminal(START, follow_terminal);
}
