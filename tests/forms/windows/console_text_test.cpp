// The forms' standard streams on Windows: binary mode on each, and the
// console's code pages UTF-8 while a form runs and given back at its end,
// whichever end, over a table of calls a test fills with its own console;
// and binary mode for real, on a pipe.

#include "console_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <string>
#include <vector>

namespace {

// Which handle each descriptor is, which of them are the console, and the
// console's code pages (0 when the program has none).
struct FakeStreams {
  DWORD types[3] = {FILE_TYPE_PIPE, FILE_TYPE_PIPE, FILE_TYPE_PIPE};
  bool console[3] = {false, false, false};
  std::vector<int> binary;  // the descriptors made binary, in order
  UINT input_page = 850;
  UINT output_page = 437;
  std::vector<std::string> log;
  PHANDLER_ROUTINE handler = nullptr;
};
FakeStreams fake;

int index_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 100; }

StreamCalls fake_calls() {
  StreamCalls calls;
  calls.set_mode = [](int fd, int mode) {
    if (mode == _O_BINARY) fake.binary.push_back(fd);
    return _O_TEXT;
  };
  calls.os_handle = [](int fd) -> std::intptr_t { return 100 + fd; };
  calls.file_type = [](HANDLE handle) -> DWORD { return fake.types[index_of(handle)]; };
  calls.get_console_mode = [](HANDLE handle, LPDWORD mode) -> BOOL {
    *mode = ENABLE_PROCESSED_INPUT;
    return fake.console[index_of(handle)] ? TRUE : FALSE;
  };
  calls.input_code_page = []() -> UINT { return fake.input_page; };
  calls.output_code_page = []() -> UINT { return fake.output_page; };
  calls.set_input_code_page = [](UINT page) -> BOOL {
    fake.log.push_back("input " + std::to_string(page));
    fake.input_page = page;
    return TRUE;
  };
  calls.set_output_code_page = [](UINT page) -> BOOL {
    fake.log.push_back("output " + std::to_string(page));
    fake.output_page = page;
    return TRUE;
  };
  calls.set_ctrl_handler = [](PHANDLER_ROUTINE handler, BOOL add) -> BOOL {
    fake.log.push_back(add ? "handler in" : "handler out");
    fake.handler = add ? handler : nullptr;
    return TRUE;
  };
  return calls;
}

class ConsoleTextTest : public testing::Test {
 protected:
  void SetUp() override { fake = {}; }
  const StreamCalls calls_ = fake_calls();
};

TEST_F(ConsoleTextTest, WithoutAConsoleTheStreamsAreMadeBinaryAndNothingElse) {
  fake.types[2] = FILE_TYPE_DISK;
  fake.input_page = fake.output_page = 0;
  { const ConsoleText text(calls_); }
  EXPECT_EQ(fake.binary, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(fake.log.empty());
}

// NUL is a character device, as the console is, but has no console mode.
TEST_F(ConsoleTextTest, NulIsNoConsole) {
  fake.types[0] = fake.types[1] = FILE_TYPE_CHAR;
  EXPECT_FALSE(is_console(0, calls_));
  fake.console[1] = true;
  EXPECT_TRUE(is_console(1, calls_));
  fake.types[1] = FILE_TYPE_PIPE;
  EXPECT_FALSE(is_console(1, calls_)) << "a pipe with a console mode is no console";
}

// Whether a stream is the console or every one is redirected (as in
// `lexvocab --list w <in >out 2>err` at a prompt), the console's pages say
// what the text outside is, and its arguments are UTF-8.
TEST_F(ConsoleTextTest, AConsoleIsUtf8WhileAFormRunsAndGivenBackAfter) {
  for (int fd = 0; fd < 4; ++fd) {
    fake = {};
    if (fd < 3) fake.types[fd] = FILE_TYPE_CHAR;
    if (fd < 3) fake.console[fd] = true;
    {
      const ConsoleText text(calls_);
      EXPECT_EQ(fake.input_page, static_cast<UINT>(CP_UTF8)) << fd;
      EXPECT_EQ(fake.output_page, static_cast<UINT>(CP_UTF8)) << fd;
    }
    EXPECT_EQ(fake.log, (std::vector<std::string>{"handler in", "input 65001", "output 65001", "input 850",
                                                  "output 437", "handler out"}))
        << fd;
    EXPECT_EQ(fake.binary, (std::vector<int>{0, 1, 2})) << "a console's descriptor too";
  }
}

TEST_F(ConsoleTextTest, APageAlreadyUtf8IsLeftAlone) {
  fake.types[1] = FILE_TYPE_CHAR;
  fake.console[1] = true;
  fake.output_page = CP_UTF8;
  { const ConsoleText text(calls_); }
  EXPECT_EQ(fake.log, (std::vector<std::string>{"handler in", "input 65001", "input 850", "handler out"}));
}

// Ctrl-C, Ctrl-Break and the window's close end the process on the
// system's thread, past every destructor: the handler gives the pages back
// first, and lets the end go on.
TEST_F(ConsoleTextTest, AnEndByAControlEventGivesThePagesBackOnce) {
  fake.types[0] = FILE_TYPE_CHAR;
  fake.console[0] = true;
  {
    const ConsoleText text(calls_);
    ASSERT_NE(fake.handler, nullptr);
    EXPECT_EQ(fake.handler(CTRL_C_EVENT), FALSE) << "the default end follows";
    EXPECT_EQ(fake.input_page, 850u);
    EXPECT_EQ(fake.output_page, 437u);
    EXPECT_EQ(fake.handler(CTRL_CLOSE_EVENT), FALSE);
  }
  EXPECT_EQ(fake.log, (std::vector<std::string>{"handler in", "input 65001", "output 65001", "input 850", "output 437",
                                                "handler out"}))
      << "given back once";
}

// The real mode call: an LF written to a pipe arrives as an LF, and the
// CR LF and Ctrl-Z read from one arrive as they were sent.
TEST(ConsoleTextOnAPipe, BytesPassUnchanged) {
  int out[2];
  int in[2];
  ASSERT_EQ(_pipe(out, 4096, _O_TEXT), 0);
  ASSERT_EQ(_pipe(in, 4096, _O_BINARY), 0);
  const int saved_out = _dup(1);
  const int saved_in = _dup(0);
  ASSERT_EQ(_dup2(out[1], 1), 0);
  ASSERT_EQ(_dup2(in[0], 0), 0);
  _setmode(0, _O_TEXT);
  ASSERT_EQ(_write(in[1],
                   "a\r\nb\x1a"
                   "c",
                   6),
            6);
  std::string read(16, '\0');
  int got = 0;
  {
    const ConsoleText text;
    EXPECT_EQ(_write(1, "x\ny\n", 4), 4);
    got = _read(0, read.data(), static_cast<unsigned>(read.size()));
  }
  _dup2(saved_out, 1);
  _dup2(saved_in, 0);
  _close(saved_out);
  _close(saved_in);
  _close(out[1]);
  _close(in[1]);
  _close(in[0]);
  _setmode(out[0], _O_BINARY);
  std::string written(16, '\0');
  written.resize(static_cast<std::size_t>(_read(out[0], written.data(), static_cast<unsigned>(written.size()))));
  _close(out[0]);
  EXPECT_EQ(written, "x\ny\n");
  ASSERT_EQ(got, 6);
  read.resize(6);
  EXPECT_EQ(read,
            "a\r\nb\x1a"
            "c");
}

}  // namespace
