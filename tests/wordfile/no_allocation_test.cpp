// Nothing the word file does allocates: with the global operator new
// counting, a whole make/read/append/fail round allocates nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime.h"
#include "short_string.h"
#include "text_file.h"
#include "word_files.h"

namespace {
// Replaces the program's global operator new and delete with ones built on malloc and free, which
// count allocations while a switch is on. A test prepares its names and files with the switch off,
// turns it on around the steps to be measured, and checks the results after turning it off, as
// strings and googletest's own checks may allocate. What the counted part finds out is kept in
// plain variables until then. The last test counts inside a child process and hands its numbers
// back.
std::atomic<bool> counting{false};
// Nothing but a test sets this back to 0, so each one does so before it turns the switch on.
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  // malloc may answer a request for 0 bytes with null, which would look like a lack of memory
  // here, so one byte is asked for instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* allocate_aligned(std::size_t size, std::align_val_t align) {
  if (counting) ++allocations;
  const auto a = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc may require: 40 bytes
  // aligned to 32 become (40 + 31) / 32 * 32 = 64.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// This form must return null on failure, so it cannot go through allocate, which throws, and has
// to count for itself.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
// The aligned nothrow forms need no replacement: the library's defaults call these two, so they
// are counted as well.
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
// free takes memory from both malloc and aligned_alloc, so every form of delete can ignore the
// size and alignment it is given. Frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Guards the tests below: if the replaced operators were not in use, the count would stay 0 and
// those tests would pass without showing anything.
TEST(NoAllocation, CountingSeesAnAllocation) {
  allocations = 0;
  counting = true;
  auto* p = new int(7);
  counting = false;
  delete p;
  EXPECT_EQ(allocations, 1);
}

TEST(NoAllocation, WordFileOperationsAllocateNothing) {
  TempDir dir;
  const std::string path_text = dir / "words.dat";
  const std::string missing_text = dir / "nodir/words.dat";
  char path[128] = {};
  char missing[128] = {};
  ASSERT_LT(path_text.size(), sizeof path);
  ASSERT_LT(missing_text.size(), sizeof missing);
  // std::string::copy writes no terminating zero. The arrays start out all zeros, and the length
  // checks leave at least one of them behind the name.
  path_text.copy(path, path_text.size());
  missing_text.copy(missing, missing_text.size());
  INOUTRES = 0;
  TextFile file;
  ShortString<255> line;
  long lines = 0;
  std::uint16_t missing_number = 0;

  allocations = 0;
  counting = true;
  file.bind(path);
  file.create();
  for (int i = 0; i < 40; ++i) file.write_line("a word of some length");
  file.close();
  file.open_read();
  while (!file.at_eof()) {
    file.read_line(line);
    ++lines;
  }
  file.close();
  file.open_append();
  file.write_line("emu");
  file.close();
  file.bind(missing);
  file.open_read();
  // Kept in a variable so that the check can wait until the counting is over.
  missing_number = INOUTRES;
  counting = false;

  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(lines, 40);
  // 3 is the number when a folder on the way, nodir, is missing; a missing file in a folder that
  // exists gives 2, as a later test checks.
  EXPECT_EQ(missing_number, 3);
  // Each of the 40 lines is 21 characters and a two-byte line end; "emu" with its line end adds 5.
  EXPECT_EQ(size_of(path_text), 40 * 23 + 5);
}

// The forms' blocks of whole lines go out through the same steps, and
// allocate nothing either.
TEST(NoAllocation, WholeLineBlocksAllocateNothing) {
  TempDir dir;
  const std::string path_text = dir / "words.dat";
  char path[128] = {};
  ASSERT_LT(path_text.size(), sizeof path);
  path_text.copy(path, path_text.size());
  INOUTRES = 0;
  TextFile file;
  allocations = 0;
  counting = true;
  file.bind(path);
  file.create();
  // The text brings its own line ends and none are added: 10 bytes here and 5 below make the 15
  // checked at the end.
  file.write_lines("cat\r\ndog\r\n");
  file.close();
  file.open_append();
  file.write_lines("emu\r\n");
  file.close();
  counting = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(size_of(path_text), 15);
}

// Making a new file over an old one copies it to a backup first, a UTF-8
// name is spelled at the bind, a failure notes its reason, and a backup
// that cannot be made refuses the create: none of it allocates either.
TEST(NoAllocation, BackupUtf8NamesAndFailureReasonsAllocateNothing) {
  TempDir dir;
  const std::string old_text = dir / "old.dat";
  const std::string missing_text = dir / "caf\x82.dat";
  char old_name[128] = {};
  char missing[128] = {};
  // This length check covers old_name too, as old.dat is one character shorter in the same folder.
  ASSERT_LT(missing_text.size(), sizeof missing);
  old_text.copy(old_name, old_text.size());
  missing_text.copy(missing, missing_text.size());
  put_bytes(old_text, std::string(5000, 'w') + "\r\n");
  const std::string refused_text = dir / "refused.dat";
  char refused_name[128] = {};
  ASSERT_LT(refused_text.size(), sizeof refused_name);
  refused_text.copy(refused_name, refused_text.size());
  put_bytes(refused_text, "cat\r\n");
  // A directory under the backup's name stands in the way of the copy, so the create must stop
  // before it empties the file.
  ASSERT_EQ(::mkdir((refused_text + "~").c_str(), 0755), 0);
  std::uint16_t refused_number = 0;
  INOUTRES = 0;
  TextFile file;
  file.use_utf8_names(true);
  std::uint16_t missing_number = 0;

  allocations = 0;
  counting = true;
  file.bind(old_name);
  file.create();
  file.write_line("emu");
  file.close();
  file.bind(refused_name);
  file.create();  // its backup's name is a directory
  refused_number = INOUTRES;
  // Clears the refused create's number, so that missing_number can only come from the open below.
  INOUTRES = 0;
  file.bind(missing);
  file.open_read();
  missing_number = INOUTRES;
  counting = false;

  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(size_of(old_text + "~"), 5002) << "the backup was made";
  EXPECT_EQ(size_of(old_text), 5);
  EXPECT_EQ(missing_number, 2);
  EXPECT_EQ(refused_number, 5);
  EXPECT_EQ(bytes_of(refused_text), "cat\r\n");
  EXPECT_NE(failure_reason_line().find("caf\xc3\xa9.dat"), std::string::npos);
}

// A name replaced while the word waits is opened again, a part line after
// a full disk is cut off, and a close syncs: none of it allocates. The disk
// is full past 12 bytes (a file-size limit), in a child.
TEST(NoAllocation, AReopenACutAndASyncAllocateNothing) {
  TempDir dir;
  const std::string path_text = dir / "words.dat";
  const std::string new_text = dir / "words.new";
  char path[128] = {};
  char new_name[128] = {};
  // Both names are equally long, so this one check covers path as well.
  ASSERT_LT(new_text.size(), sizeof new_name);
  path_text.copy(path, path_text.size());
  new_text.copy(new_name, new_text.size());
  put_bytes(path_text, "cat\r\n");
  put_bytes(new_text, "dog\r\n");
  struct Outcome {
    // No real count is negative, so an outcome that was never filled in fails the check.
    long allocations = -1;
    std::uint16_t after_reopen = 0;
    std::uint16_t after_part = 0;
  } out;
  ASSERT_TRUE(in_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for each file by itself. With SIGXFSZ ignored, a write past it fails
        // instead of ending the process. A lowered hard limit cannot be raised again without
        // privilege, so it must not be set in the test program itself.
        const rlimit limit{12, 12};
        // _exit runs no destructors or exit handlers, so a failing child leaves the parent's
        // temporary folder alone.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        Outcome o;
        INOUTRES = 0;
        TextFile file;
        allocations = 0;
        counting = true;
        file.bind(path);
        file.open_append();
        // The rename falls between the open and its first line, which is when the name is looked
        // at again, so "emu" must land behind "dog".
        if (std::rename(new_name, path) != 0) ::_exit(4);
        file.write_line("emu");
        file.close();
        o.after_reopen = INOUTRES;
        file.open_append();
        // The file holds 10 bytes by now, so only 2 of this line's 5 fit under the limit of 12.
        file.write_line("gnu");
        file.close();
        o.after_part = INOUTRES;
        counting = false;
        o.allocations = allocations;
        return o;
      },
      out));
  EXPECT_EQ(out.allocations, 0);
  EXPECT_EQ(out.after_reopen, 0);
  EXPECT_EQ(out.after_part, 101);
  // The two bytes of "gnu" that fitted are gone again, and the file ends with its last whole line.
  EXPECT_EQ(bytes_of(path_text), "dog\r\nemu\r\n");
}

}  // namespace
