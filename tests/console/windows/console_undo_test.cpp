#include "console_undo.h"

#include <gtest/gtest.h>

namespace {

using Kind = ConsoleUndo::Kind;

// Newest first, one step of each kind however often its change is made.
TEST(ConsoleUndoList, GivesBackNewestFirstAndEachChangeOnce) {
  ConsoleUndoList list;
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.push({Kind::InputMode, 0x1F7}));
  // The mode set again (as after a refusal and a retry) keeps the mode first found.
  EXPECT_FALSE(list.push({Kind::InputMode, 0x0008}));
  EXPECT_TRUE(list.push({Kind::CursorInfo, 25, false}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.pop(), (ConsoleUndo{Kind::CursorInfo, 25, false}));
  EXPECT_EQ(list.pop(), (ConsoleUndo{Kind::InputMode, 0x1F7}));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.push({Kind::InputMode, 3}));  // once carried out, the change may be made anew
}

}  // namespace
