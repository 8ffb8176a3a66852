#pragma once
// A program on a pseudo-terminal of a fixed size, its output fed to libvterm
// and read back as cells with their colours. Single-threaded: every wait
// reads what the program has written so far.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Cell {
  std::string text = " ";  // UTF-8; a blank for an empty cell
  Rgb fg;
  Rgb bg;
  bool wide_right_half = false;  // the second column of a wide character
};

// What a screenshot shows: the cells, row by row, and the cursor.
struct Snapshot {
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // rows * columns
  int cursor_x = 0;         // from 0
  int cursor_y = 0;
  bool cursor_visible = true;
  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * columns + x)]; }
};

class Terminal {
 public:
  // Starts `binary` with no arguments in `dir`, on a terminal of the given
  // size with TERM=xterm-256color and a UTF-8 locale.
  Terminal(const std::filesystem::path& binary, const std::filesystem::path& dir, int columns = 80, int rows = 25);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void send(std::string_view bytes);

  // Reads the program's output until `done` holds, then until it has been
  // quiet for a moment, so that the screen is complete. Throws when the
  // time runs out, with the screen in the message.
  void wait_until(const std::function<bool(const Terminal&)>& done, std::string_view what,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until row `row` (from 1) reads `text`, trailing blanks dropped.
  void wait_for_row(int row, std::string_view text);
  // Waits for the program to end; its exit status, or -1 for any other end.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  std::string row(int row) const;  // from 1, trailing blanks dropped
  std::string dump() const;
  Snapshot snapshot() const;

 private:
  // Reads for at most `timeout`; false once the program's side is closed.
  bool pump(std::chrono::milliseconds timeout);

  int columns_;
  int rows_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string replies_;  // the terminal's answers to queries, for the program
};
