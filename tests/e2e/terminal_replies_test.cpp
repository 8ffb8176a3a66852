// Terminals answer queries: colours, settings, their version. The program
// asks nothing itself, but the answer to a query made by the shell's prompt,
// a multiplexer or a program that ran before can arrive late, while it runs.
// Such a reply is no key: at the menu it chooses nothing (an OSC 4 reply
// holds a 4, which is Quit), and in a typed line it types nothing.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pty_session.h"

namespace {

using namespace e2e;

struct Reply {
  const char* name;
  std::string bytes;
  friend void PrintTo(const Reply& r, std::ostream* os) { *os << r.name; }
};

const Reply kReplies[] = {
    {"Osc4ColourEndedByBel", "\x1b]4;1;rgb:cdcd/0000/0000\a"},
    {"Osc4ColourEndedBySt", "\x1b]4;12;rgb:5c5c/5c5c/ffff\x1b\\"},
    {"Osc10Foreground", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"Osc11Background", "\x1b]11;rgb:0000/0000/0000\a"},
    {"DecrqssGraphicRendition", "\x1bP1$r0;1m\x1b\\"},
    {"Xtversion", "\x1bP>|XTerm(388)\x1b\\"},
    {"Xtgettcap", "\x1bP1+r544e=787465726d\x1b\\"},
    {"CursorPositionReport", "\x1b[24;80R"},
    {"DeviceAttributes", "\x1b[?64;1;2;6;22c"},
    {"ModeReport", "\x1b[?2004;2$y"},
};

class E2eTerminalReply : public testing::TestWithParam<Reply> {};

// Each reply comes in one burst with the key behind it, as a late reply
// comes just before the user's next key: the screen after that key shows
// what the key alone does.
TEST_P(E2eTerminalReply, IsNoKeyAtTheMenuNorInATypedLine) {
  const Reply& reply = GetParam();
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send(reply.bytes + "1");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {17, 1}));
  s.send(reply.bytes + "b" + reply.bytes + "c");
  ASSERT_TRUE(shows(s, screen_of({"Enter filename: bc"}), {19, 1}));
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

INSTANTIATE_TEST_SUITE_P(Replies, E2eTerminalReply, testing::ValuesIn(kReplies),
                         [](const testing::TestParamInfo<Reply>& info) { return std::string(info.param.name); });

}  // namespace
