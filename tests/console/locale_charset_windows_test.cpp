// The console's character set on Windows: UTF-8 exactly while the console's
// output code page is 65001; without a console, the PC's own.

#include <gtest/gtest.h>
#include <windows.h>

#include "locale_charset.h"

namespace {

TEST(LocaleCharset, IsThePcsOwnWithoutAConsole) {
  ::FreeConsole();
  EXPECT_FALSE(locale_is_utf8());
}

// Run on a console of its own (tests/console/CMakeLists.txt).
TEST(LocaleCharsetOnAConsole, IsUtf8WhileTheOutputCodePageIs65001) {
  const UINT before = ::GetConsoleOutputCP();
  ASSERT_NE(before, 0u) << "no console";
  ASSERT_TRUE(::SetConsoleOutputCP(CP_UTF8));
  EXPECT_TRUE(locale_is_utf8());
  ASSERT_TRUE(::SetConsoleOutputCP(437));
  EXPECT_FALSE(locale_is_utf8());
  ::SetConsoleOutputCP(before);
}

}  // namespace
