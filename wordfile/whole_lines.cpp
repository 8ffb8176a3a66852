/*
 * Scans blocks backward for their last CR LF and carries the count of bytes behind it from block
 * to block.
 */
#include "whole_lines.h"

#include "text_file.h"

std::size_t WholeLines::line_end_within(std::span<const std::uint8_t> bytes) const {
  for (std::size_t p = bytes.size(); p > 0; --p)
    if (bytes[p - 1] == TextFile::kLF && (p >= 2 ? bytes[p - 2] == TextFile::kCR : cr_ended_last_block_)) return p;
  return 0;
}

void WholeLines::went_out(std::span<const std::uint8_t> block) {
  const std::size_t line_end = line_end_within(block);
  // With 128 bytes and a line end at 100, 28 remain; with none, 128 are added.
  unfinished_ = line_end > 0 ? static_cast<FileOffset>(block.size() - line_end)
                             : unfinished_ + static_cast<FileOffset>(block.size());
  // Set only after the scan, which needs the previous block's value; `block` must not be empty.
  cr_ended_last_block_ = block.back() == TextFile::kCR;
}

FileOffset WholeLines::unfinished_after(std::span<const std::uint8_t> block, std::size_t sent) const {
  const std::size_t line_end = line_end_within(block.first(sent));
  // With `sent` 0 this is the old count.
  return line_end > 0 ? static_cast<FileOffset>(sent - line_end) : unfinished_ + static_cast<FileOffset>(sent);
}
