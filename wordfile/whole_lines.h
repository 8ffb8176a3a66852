#pragma once
// The whole-lines ledger of one open for writing: where, among the bytes
// that went out since the open, the last whole line (CR LF) ends, so that a
// block that goes out only in part can be cut back to it, and whether the
// line being put has lost a block, so that its rest is dropped too.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "file_types.h"

class WholeLines {
 public:
  // `block` went out whole.
  void went_out(std::span<const std::uint8_t> block);
  // `block` went out only as far as `sent` of it: how many of the bytes
  // that went out since the open lie behind the last line end.
  FileOffset unfinished_after(std::span<const std::uint8_t> block, std::size_t sent) const;
  // Those bytes were cut off the file.
  void cut() { unfinished_ = 0; }
  // `block` failed to go out whole: a line it does not end loses its rest.
  void failed(std::span<const std::uint8_t> block) { line_lost_ = line_end_within(block) != block.size(); }
  bool line_lost() const { return line_lost_; }
  void line_ended() { line_lost_ = false; }  // the next line starts afresh

 private:
  // The position just behind the last line end among `bytes`, 0 when
  // there is none; a line end may have its CR in the block before.
  std::size_t line_end_within(std::span<const std::uint8_t> bytes) const;

  FileOffset unfinished_ = 0;         // bytes gone out behind the last line end
  bool cr_ended_last_block_ = false;  // its LF begins the next block
  bool line_lost_ = false;
};
