// Where a Ctrl-Break lands: at the console's next key read, or at the next
// screen write once the keys have been collected. A write makes no system
// call; keys are collected at each key read and whenever the screen goes to
// the terminal. The scripted keyboard hands a Ctrl-Break over at the first
// collection once it is next in the script, as if typed while the program
// was busy with the keys before it.

#include "files.h"
#include "session.h"

namespace {

struct BreakCase {
  const char* name;
  Script script;
  std::optional<int> exit_status;  // empty: the script ran out first
  std::vector<std::string> top;    // rows 1 to 3
  std::pair<int, int> cursor;
  std::string file;  // what w.dat holds
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

// Alt-F7: a two-code key whose second code, 110, is a lower-case n.
constexpr std::uint8_t kAltF7 = 110;

const std::string kEntry = "Entry number 1: cat";
const std::string kQuestion = "Do you want to enter any more?";

const BreakCase kBreakCases[] = {
    // After the word's Enter come the line end and the question, writes
    // that leave the keys alone: the key read for the answer acts.
    {"AfterAWordAtTheAnswersKeyRead",
     Script().type("1w\rcat\r").ctrl_break(),
     255,
     {kEntry, "", kQuestion + " ^C"},
     {1, 4},
     ""},
    // After the name's Enter, the screen goes to the terminal before the
    // file is made and the keys are collected with it: the file step goes
    // on, and the first write acts.
    {"CollectedBeforeAFileStepAtTheNextWrite", Script().type("1w\r").ctrl_break(), 255, {"^C", "", ""}, {1, 2}, ""},
    // Typed while READKEY holds the second code: the code is never handed
    // out, so it cannot answer the question.
    {"WhileReadkeyHoldsASecondCode",
     Script().type("1w\rcat\r").extended(kAltF7).ctrl_break(),
     255,
     {kEntry, "", kQuestion + " ^C"},
     {1, 4},
     ""},
    // Without the Ctrl-Break that second code is an answer N.
    {"TheSecondCodeAloneAnswersNo",
     Script().type("1w\rcat\r").extended(kAltF7),
     std::nullopt,
     {"", "", ""},
     {1, 20},
     "cat\r\n"},
};

class CtrlBreak : public Session, public testing::WithParamInterface<BreakCase> {};

TEST_P(CtrlBreak, EndsAtItsStep) {
  const BreakCase& c = GetParam();
  run(c.script);
  EXPECT_EQ(exit_status_, c.exit_status);
  const std::vector<std::string> all = rows();
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), c.top);
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_TRUE(std::filesystem::exists("w.dat"));  // every case gets as far as making it
  EXPECT_EQ(bytes_of("w.dat"), c.file);
  EXPECT_EQ(device_->keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, CtrlBreak, testing::ValuesIn(kBreakCases),
                         [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

}  // namespace

namespace {

using BreakDuringAFileStep = Session;

// A Ctrl-C while Display passes over a long line, block after block: the
// step asks after each block whether anything arrived, and the Ctrl-Break
// ends the program there, not after the whole line.
TEST_F(BreakDuringAFileStep, EndsTheStepAtTheBlockWhereItArrived) {
  put_bytes("w.dat", std::string(std::size_t{40} * 128, 'a') + "\r\ncat\r\n");
  auto device = std::make_unique<ScriptedDevice>(Script().type("3w\r"));
  device->break_at_attention_check(3);
  run_on(std::move(device));
  EXPECT_EQ(exit_status_, 255);
  EXPECT_EQ(device_->attention_checks(), 3) << "no block is read after the Ctrl-C";
  EXPECT_EQ(screen_row(1), "^C");
  EXPECT_EQ(screen_row(25), "         Press <RETURN> to continue");
  EXPECT_EQ(cursor(), std::make_pair(1, 2));
  EXPECT_EQ(device_->restores(), 1);
  EXPECT_EQ(device_->message(), "");
  EXPECT_TRUE(device_->discarded_input());
}

}  // namespace
