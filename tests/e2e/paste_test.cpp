// A paste far longer than a typed line can be, in one burst: the line takes
// its 126 characters, the rest is dropped as it arrives, and the program
// stays responsive with bounded memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace e2e;

constexpr std::size_t kPaste = std::size_t{64} * 1024;
constexpr std::size_t kLineMax = 126;
constexpr long kPeakBoundKib = 16L * 1024;
// Files, stdio and a sanitizer's allocator take a little on the way; a
// program that kept anything per pasted key would take far more.
constexpr long kGrowthBoundKib = 1024;

TEST(E2ePaste, SixtyFourKibAtTheNamePromptTakesExactly126Characters) {
  PtySession s;
  ASSERT_TRUE(shows(s, menu(), kMenuCursor));
  s.send("1");
  const std::string prompt = "Enter filename: ";
  ASSERT_TRUE(shows(s, screen_of({"Enter filename:"}), {static_cast<int>(prompt.size()) + 1, 1}));
  const long before_kib = s.memory_kib("VmRSS");

  s.send(std::string(kPaste, 'x'));
  // The echo wraps at column 80 as any text does.
  const std::string line = prompt + std::string(kLineMax, 'x');
  const std::vector<std::string> pasted = screen_of({line.substr(0, 80), line.substr(80)});
  ASSERT_TRUE(shows(s, pasted, {static_cast<int>(line.size() - 80) + 1, 2}));
  // Enter comes after the whole paste, so once it is seen every byte of it
  // has been read.
  s.send("\r");
  ASSERT_TRUE(shows(s, screen_of({"Entry number 1:"}), {17, 1}));
  const long peak_kib = s.memory_kib("VmHWM");
  RecordProperty("VmRSS_before_KiB", static_cast<int>(before_kib));
  RecordProperty("VmHWM_KiB", static_cast<int>(peak_kib));
  EXPECT_LT(peak_kib, kPeakBoundKib);
  EXPECT_LT(peak_kib - before_kib, kGrowthBoundKib)
      << "VmHWM " << peak_kib << " KiB, VmRSS before the paste " << before_kib << " KiB";
  // The name is the typed line and ".dat", cut to the 79 characters a file
  // name can have.
  EXPECT_EQ(files_in(s.dir()), std::vector<std::string>{std::string(79, 'x')});
  s.send("\x03");
  EXPECT_TRUE(exits_with(s, 255));
}

}  // namespace
