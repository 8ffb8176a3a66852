// The one end of a run: what it writes for each kind of end, the note a
// failure stop adds after its reason line (the death by a signal:
// signal_end_test.cpp).

#include "program_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "runtime.h"

namespace {

// The end steps in kCounted capture nothing, so they report through these two globals; run resets
// both before each body, so a case sees only its own end.
int wound_down = 0;
std::string shown;

constexpr EndSteps kCounted{[] { ++wound_down; }, [](const std::string& message) { shown += message; }};

struct Ended {
  int status;
  std::string err;
};

// Standard error is captured only around run_to_end, so err holds just what the body and its end
// wrote. The message stays in shown, which must be read before the next call clears it.
Ended run(const std::function<void()>& body) {
  wound_down = 0;
  shown.clear();
  testing::internal::CaptureStderr();
  const int status = run_to_end(body, kCounted);
  return {status, testing::internal::GetCapturedStderr()};
}

// The reason has to be noted before IOCHECK, which does not come back. The 2 in INOUTRES turns up
// twice: as the exit status and as "Runtime error 002".
[[noreturn]] void fail_to_open() {
  note_failure_reason(FileAction{"open", " for reading"}, "w.dat", ENOENT);
  INOUTRES = 2;
  IOCHECK();
  std::abort();  // IOCHECK stops
}

// The action's two parts go around the quoted name: "open" before it, " for reading" after it.
const std::string kReason = "lexvocab: cannot open 'w.dat' for reading: No such file or directory\n";

TEST(ProgramRun, EachEndWritesWhatItOwes) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int status;
    std::string err;
    bool message;
  };
  const Case cases[] = {
      {"a return", [] {}, 0, "", false},
      {"an end with a status", [] { program_end(3); }, 3, "", false},
      {"a failure stop", [] { fail_to_open(); }, 2, kReason, true},
      {"a failure stop with a note",
       [] {
         const FailureNote note("the text is kept in t.txt");
         fail_to_open();
       },
       2, kReason + "lexvocab: the text is kept in t.txt\n", true},
      {"the inner of two notes",
       [] {
         const FailureNote outer("outer");
         const FailureNote inner("inner");
         fail_to_open();
       },
       2, kReason + "lexvocab: inner\n", true},
      {"a failure stop after the note's scope",
       [] {
         { const FailureNote note("gone"); }
         // The inner braces have already destroyed the note, so only the reason line is expected.
         fail_to_open();
       },
       2, kReason, true},
      {"an end that is no failure, with a note",
       [] {
         const FailureNote note("unsaid");
         program_end(1);
       },
       1, "", false},
  };
  for (const Case& c : cases) {
    const Ended got = run(c.body);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.err, c.err) << c.name;
    // Exactly one: a wind-down left out or run twice fails here.
    EXPECT_EQ(wound_down, 1) << c.name;
    EXPECT_EQ(shown.starts_with("Runtime error 002 at "), c.message) << c.name << ": " << shown;
  }
}

}  // namespace
