// The character set on Windows: UTF-8 while the process's code page or the
// console's output code page is 65001; otherwise the PC's own. The tests'
// programs have no manifest, so their process code page is wine's ANSI
// one, and the console alone decides.

#include <gtest/gtest.h>
#include <windows.h>

#include "locale_charset.h"

namespace {

TEST(LocaleCharset, IsThePcsOwnWithoutAConsole) {
  ASSERT_NE(::GetACP(), static_cast<UINT>(CP_UTF8)) << "a process code page of UTF-8 decides alone";
  ::FreeConsole();
  EXPECT_FALSE(locale_is_utf8());
}

// Run on a console of its own (tests/console/CMakeLists.txt).
TEST(LocaleCharsetOnAConsole, IsUtf8WhileTheOutputCodePageIs65001) {
  const UINT before = ::GetConsoleOutputCP();
  ASSERT_NE(before, 0u) << "no console";
  ASSERT_NE(::GetACP(), static_cast<UINT>(CP_UTF8)) << "a process code page of UTF-8 decides alone";
  ASSERT_TRUE(::SetConsoleOutputCP(CP_UTF8));
  EXPECT_TRUE(locale_is_utf8());
  ASSERT_TRUE(::SetConsoleOutputCP(437));
  EXPECT_FALSE(locale_is_utf8());
  ::SetConsoleOutputCP(before);
}

}  // namespace
