#pragma once
// A terminal emulator for tests: libvterm in UTF-8 mode, fed the bytes a
// program writes, read back cell by cell. Positions are counted from 0.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

struct TermPos {
  int x = 0;  // column
  int y = 0;  // row
  friend bool operator==(const TermPos&, const TermPos&) = default;
};

class VtermScreen {
 public:
  explicit VtermScreen(int columns = 80, int rows = 25);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // The cell's text as UTF-8; an empty cell reads as one blank.
  std::string cell(int x, int y) const;
  // The cell's first code point; an empty cell reads as a blank.
  char32_t cell_char(int x, int y) const;
  // Columns the cell's character takes (2 for a wide one).
  int cell_width(int x, int y) const;
  // The first cell, row by row, whose character is not one column wide.
  std::optional<TermPos> first_wide_cell() const;

  // One row's text, trailing blanks dropped.
  std::string row(int y) const;
  std::vector<std::string> all_rows() const;
  // Every row, numbered from 1, one per line: for failure messages.
  std::string dump() const;

  TermPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // DECAWM as last set by ESC [ ? 7 h / l (on at start and after ESC c).
  bool autowrap() const { return autowrap_; }
  int bells() const { return bells_; }

  // What the terminal answered to queries (cursor reports and the like),
  // to be passed back to the program; cleared by the call.
  std::string take_replies();

 private:
  struct Hooks;  // libvterm's callbacks
  friend struct Hooks;
  void track_modes(std::string_view bytes);

  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool autowrap_ = true;
  int bells_ = 0;
  std::string replies_;

  // Just enough of a parser to follow DECAWM across feeds.
  enum class Scan { Ground, Escape, Csi };
  Scan scan_ = Scan::Ground;
  std::string csi_;
};

// A code point as UTF-8.
std::string utf8(char32_t c);
