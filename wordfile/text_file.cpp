#include "text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup.h"
#include "error_numbers.h"
#include "file_snapshot.h"
#include "interrupted_calls.h"
#include "name_walk.h"
#include "runtime.h"

namespace {

// The requests as the reason line names them.
constexpr FileAction kCreating{"create", ""};
constexpr FileAction kKeepingABackup{"keep a backup of", " as"};
constexpr FileAction kOpeningToRead{"open", " for reading"};
constexpr FileAction kOpeningToAppend{"open", " for appending"};
constexpr FileAction kReading{"read", ""};
constexpr FileAction kWriting{"write to", ""};
constexpr FileAction kClosing{"close", ""};
constexpr FileAction kSyncing{"sync", " to the disk"};

const FileAction& opening(int flags) {
  if (flags & O_CREAT) return kCreating;
  return (flags & O_ACCMODE) == O_RDONLY ? kOpeningToRead : kOpeningToAppend;
}

constexpr mode_t kOrdinaryFile = 0666;  // the umask takes away the rest

}  // namespace

void TextFile::leave(std::uint16_t number) {
  if (number != 0) INOUTRES = number;
}

std::uint16_t TextFile::refused(const FileAction& action, int errnum, bool named, const char* detail) {
  note_failure_reason(action, path(), errnum, detail);
  return error_number(errnum, named ? path_.data() : nullptr, *calls_);
}

void TextFile::leave_not_open(const FileAction& action, std::uint16_t number, const char* state) {
  note_failure_reason(action, path(), 0, state);
  leave(number);
}

void TextFile::bind(std::string_view name) {
  // A file still open through the variable is forgotten, not closed.
  // The cut counts characters, so it comes before the spelling.
  name_length_ = std::min(name.size(), kBoundNameLength);
  std::memcpy(name_.data(), name.data(), name_length_);
  path_length_ = file_system_name(name.substr(0, name_length_), utf8_names_, path_);
  path_[path_length_] = '\0';
  open_ = {};
}

TextFile::Conduct TextFile::conduct_of(mode_t mode) {
  if (S_ISREG(mode))
    return {.read_whole = true,
            .words_kept = true,
            .locked = true,
            .cut_back = true,
            .synced = true,
            .end_mark_stripped = true};
  // A device shows what it is given at once, and may take less.
  if (S_ISCHR(mode)) return {.line_by_line = true, .short_write_taken = true};
  // A FIFO, a socket, a block device.
  return {.end_mark_stripped = true, .written_until_reader_gone = true};
}

// Opens the bound name and makes sure it is something a text file can be:
// Linux opens a directory for reading, which the word file must refuse at
// the open rather than at the first read. The name is followed through its
// links under the rule of shared folders (name_walk.h); a FIFO gets
// `fifo_flags`. On failure no descriptor is left.
bool TextFile::open_file(int flags, int fifo_flags, FileOffset* size) {
  if (open_.state != State::Closed) {
    // Reopening closes first, so no descriptor is lost on the way.
    const std::uint16_t number = shut();
    if (number != 0) {
      leave(number);
      return false;
    }
  }

  steps_.show_screen();
  FileStatus st{};
  NameWalk walk(calls(), steps_);
  const int fd = walk.open(path_.data(), flags | O_CLOEXEC, fifo_flags | O_CLOEXEC, kOrdinaryFile, st);
  if (fd < 0) {
    if (walk.refused_link()) {
      std::array<char, kLongestFailureDetail + 1> why{};
      walk.describe_refusal(why);
      note_failure_reason(opening(flags), path(), 0, why.data());
      leave(kAccessDenied);
    } else {
      leave(refused(opening(flags), errno, true));
    }
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    calls().close(fd);
    note_failure_reason(opening(flags), path(), EISDIR);
    leave(kAccessDenied);
    return false;
  }
  open_.fd = fd;
  open_.conduct = conduct_of(st.st_mode);
  open_.device = st.st_dev;
  open_.inode = st.st_ino;
  open_.lock_due = open_.conduct.locked && (flags & O_ACCMODE) != O_RDONLY;
  if (size != nullptr) *size = st.st_size;
  return true;
}

void TextFile::create() { create_keeping_words(O_WRONLY | O_CREAT | O_APPEND, nullptr); }

bool TextFile::create_unchanged(const FileSnapshot& read) {
  // The file must still be there: one made anew by this open is no file
  // that was read.
  return create_keeping_words(O_WRONLY | O_APPEND, &read);
}

bool TextFile::create_keeping_words(int flags, const FileSnapshot* unchanged_since) {
  // Opened without emptying: a file that holds words is emptied only once
  // they are safe in its backup (backup.h). The words go at the end, behind
  // any that another program adds after the emptying. Any other file is
  // taken as it is.
  FileOffset size = 0;
  if (!open_file(flags, flags, &size)) return true;
  if (open_.conduct.words_kept) {
    char backup[PATH_MAX];
    const Emptying emptying = ready_for_new_words(open_.fd, path_.data(), {size, open_.device, open_.inode}, backup,
                                                  calls(), steps_, unchanged_since);
    if (emptying.errnum != 0 || emptying.changed) {
      const char* walks_why = emptying.why[0] != '\0' ? emptying.why.data() : nullptr;
      if (emptying.changed) {
        // Nothing to report: the caller says what became of its words.
      } else if (emptying.backup_failed) {
        note_failure_reason(kKeepingABackup, path(), backup, emptying.errnum, "the file is as it was", walks_why);
        leave(error_number(emptying.errnum, nullptr, calls()));
      } else {
        leave(refused(kCreating, emptying.errnum, false, walks_why));
      }
      calls().close(open_.fd);
      open_ = {};
      return !emptying.changed;
    }
  }
  open_.state = State::Writing;
  return true;
}

void TextFile::read_whole(FileSnapshot& snapshot, std::size_t most) {
  FileOffset size = 0;
  if (!open_file(O_RDONLY, O_RDONLY, &size)) return;
  snapshot.device = open_.device;
  snapshot.inode = open_.inode;
  snapshot.regular = open_.conduct.read_whole;
  snapshot.size = size;
  snapshot.too_large = static_cast<unsigned long long>(size) > most;
  snapshot.bytes.clear();
  open_.state = State::Reading;
  // A device may never end: only a regular file is read whole.
  if (!snapshot.regular || snapshot.too_large) {
    leave(shut());
    return;
  }
  constexpr std::size_t kChunk = 64u << 10;
  std::uint16_t number = 0;
  for (;;) {
    const std::size_t at = snapshot.bytes.size();
    // One byte past `most` tells a file that grew past it meanwhile.
    const std::size_t room = most - at;
    const std::size_t ask = room < kChunk ? room + 1 : kChunk;
    snapshot.bytes.resize(at + ask);
    steps_.show_screen();
    const ssize_t got =
        until_not_interrupted(steps_, [&] { return calls().read(open_.fd, snapshot.bytes.data() + at, ask); });
    if (got < 0) number = refused(kReading, errno, false);
    snapshot.bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) break;
    if (snapshot.bytes.size() > most) {
      snapshot.too_large = true;
      snapshot.size = static_cast<long long>(snapshot.bytes.size());
      snapshot.bytes.clear();
      break;
    }
  }
  const std::uint16_t closing = shut();
  leave(number != 0 ? number : closing);
}

void TextFile::open_read() {
  if (open_file(O_RDONLY, O_RDONLY, nullptr)) open_.state = State::Reading;
}

void TextFile::open_append() {
  FileOffset size = 0;
  // Every write goes at the end as it is then, not as it was at the open:
  // another program may add to the file, or make it anew, meanwhile. A
  // FIFO is opened for writing only, so the open waits for a reader and
  // the words go to it, never back to the program.
  if (!open_file(O_RDWR | O_APPEND, O_WRONLY | O_APPEND, &size)) return;
  open_.state = State::Writing;
  open_.name_unchecked = true;
  if (open_.conduct.end_mark_stripped) remove_end_mark(size);
}

void TextFile::remove_end_mark(FileOffset size) {
  // Only the last block can hold an end mark worth removing; one farther
  // back is left where it is, and the search costs the same for any size.
  // Nothing here fails the open: at worst the words go behind the old end.
  const FileOffset start =
      size > static_cast<FileOffset>(kBufferSize) ? size - static_cast<FileOffset>(kBufferSize) : 0;
  if (calls().lseek(open_.fd, start, SEEK_SET) == start) {
    const ssize_t got = read_block(buffer_);
    if (got > 0) {
      const auto* begin = buffer_.data();
      const auto* mark = std::find(begin, begin + got, kCtrlZ);
      if (mark != begin + got && calls().ftruncate(open_.fd, start + (mark - begin)) == 0) open_.changed = true;
    }
  }
}

ssize_t TextFile::read_block(std::span<std::uint8_t> into) {
  steps_.show_screen();
  return until_not_interrupted(steps_, [&] { return calls().read(open_.fd, into.data(), into.size()); });
}

std::uint8_t TextFile::refill() {
  const ssize_t got = read_block(reads_);
  const int errnum = errno;
  // An endless device never blocks: what arrived is looked at between blocks.
  if (steps_.attention_pending()) steps_.attend();
  open_.position = 0;
  if (got <= 0) {
    open_.filled = 0;
    if (got < 0) leave(refused(kReading, errnum, false));
    return kNothingLeft;
  }
  open_.filled = static_cast<std::size_t>(got);
  return reads_[0];
}

void TextFile::refuse_reading() { leave_not_open(kReading, kNotOpenForInput, "it is not open for reading"); }

std::size_t TextFile::read_line(std::span<char> dest) {
  if (open_.state != State::Reading) {
    refuse_reading();
    return 0;
  }
  // Mostly the whole line, its CR and the byte after it are in the buffer
  // already: then the line is taken in one run.
  {
    const std::uint8_t* from = reads_.data() + open_.position;
    const std::uint8_t* end = reads_.data() + open_.filled;
    const std::uint8_t* stop =
        line_scan::copy_run(from, from + std::min(open_.filled - open_.position, dest.size()), dest.data());
    if (end - stop >= 2 && *stop == kCR) {
      open_.position += static_cast<std::size_t>(stop - from) + (stop[1] == kLF ? 2 : 1);
      return static_cast<std::size_t>(stop - from);
    }
  }
  // Otherwise characters are taken a run at a time: all that the buffer
  // holds up to the next CR or end mark, as far as the destination has room.
  std::size_t count = 0;
  while (count < dest.size()) {
    if (open_.position == open_.filled && refill() == kCtrlZ) return count;
    const std::uint8_t* from = reads_.data() + open_.position;
    const std::uint8_t* limit = from + std::min(open_.filled - open_.position, dest.size() - count);
    const std::uint8_t* stop = line_scan::copy_run(from, limit, dest.data() + count);
    open_.position += static_cast<std::size_t>(stop - from);
    count += static_cast<std::size_t>(stop - from);
    if (stop != limit) break;  // at a CR or an end mark
  }
  // Pass over the rest of the line and its CR; an end mark stays in place.
  for (;;) {
    if (open_.position == open_.filled && refill() == kCtrlZ) return count;
    const std::uint8_t* from = reads_.data() + open_.position;
    const std::uint8_t* stop = line_scan::skip_run(from, reads_.data() + open_.filled);
    open_.position += static_cast<std::size_t>(stop - from);
    if (open_.position == open_.filled) continue;
    if (*stop == kCtrlZ) return count;
    ++open_.position;  // the CR
    break;
  }
  if (next_byte() == kLF) ++open_.position;
  return count;
}

std::span<const std::uint8_t> TextFile::take_plain_lines(std::size_t most, std::size_t longest) {
  if (open_.state != State::Reading) return {};
  const std::uint8_t* from = reads_.data() + open_.position;
  const std::uint8_t* plain =
      line_scan::plain_bytes_end(from, from + std::min(open_.filled - open_.position, most), longest);
  const std::uint8_t* end = line_scan::last_line_end(from, plain);
  open_.position += static_cast<std::size_t>(end - from);
  return {from, end};
}

// Held from the first block to the close, which releases it: a Make of the
// file then copies it to its backup before these lines or empties it before
// them, never in between, and no other program's line comes between two of
// this one's blocks. Where the file system has no locks, the lines go out
// all the same, as the backup does.
void TextFile::take_lock() {
  open_.lock_due = false;
  until_not_interrupted(steps_, [&] { return calls().flock(open_.fd, LOCK_EX); });
}

std::uint16_t TextFile::flush() {
  const std::size_t length = open_.position;
  open_.position = 0;  // the block is gone from the buffer whatever the write does
  if (length == 0 || open_.lines.line_lost()) return 0;
  return send({buffer_.data(), length});
}

std::uint16_t TextFile::send(std::span<const std::uint8_t> block) {
  steps_.show_screen();
  if (open_.lock_due) take_lock();
  // A FIFO takes a large block in parts, as its reader makes room: the rest
  // follows until all of it is there or the reader has gone.
  std::size_t taken = 0;
  ssize_t sent = 0;
  do {
    sent = until_not_interrupted(steps_,
                                 [&] { return calls().write(open_.fd, block.data() + taken, block.size() - taken); });
    if (sent > 0) taken += static_cast<std::size_t>(sent);
  } while (sent > 0 && taken < block.size() && open_.conduct.written_until_reader_gone);
  const int errnum = errno;
  // A device may take less at a time; a disk that does is full.
  if (taken == block.size() || (sent >= 0 && open_.conduct.short_write_taken)) {
    open_.changed = true;
    open_.lines.went_out(block);
    return 0;
  }
  cut_to_whole_lines(block, taken);
  open_.lines.failed(block);
  if (sent < 0) return refused(kWriting, errnum, false);
  note_failure_reason(kWriting, path(), 0, "the file system took only part of a block (disk full?)");
  return kDiskFull;
}

// Only bytes this variable wrote are cut, and only while nothing follows
// them: another program appending meanwhile keeps every byte it wrote. The
// end is asked of the system here, on the way to a failure stop, so that a
// block that goes out whole costs no call beyond its write; with O_APPEND,
// the offset after a write is where its bytes end. A failed cut leaves the
// failure as it was.
void TextFile::cut_to_whole_lines(std::span<const std::uint8_t> block, std::size_t sent) {
  if (!open_.conduct.cut_back) return;  // a device or FIFO cannot take bytes back
  const FileOffset part = open_.lines.unfinished_after(block, sent);
  if (part == 0) return;
  const FileOffset end = calls().lseek(open_.fd, 0, SEEK_CUR);
  FileStatus st{};
  if (end < part || calls().fstat(open_.fd, &st) != 0 || st.st_size != end) return;
  if (until_not_interrupted(steps_, [&] { return calls().ftruncate(open_.fd, end - part); }) == 0) open_.lines.cut();
}

void TextFile::put(std::uint8_t byte) {
  buffer_[open_.position++] = byte;
  if (open_.position == kBufferSize) leave(flush());
}

bool TextFile::follow_name(std::string_view word) {
  FileStatus st{};
  // A name that reaches no file, or cannot be asked, keeps the open file:
  // the next open by that name then says what became of it.
  if (until_not_interrupted(steps_, [&] { return calls().stat(path_.data(), &st); }) != 0) return true;
  if (st.st_dev == open_.device && st.st_ino == open_.inode) return true;
  open_append();
  if (open_.state == State::Writing) return true;
  // The word as the user typed it, in the spelling of the reason line.
  std::array<char, longest_file_system_name(255)> spelled{};
  const std::string_view shown = word.substr(0, 255);
  note_word_not_added({spelled.data(), file_system_name(shown, utf8_names_, spelled)});
  return false;
}

bool TextFile::ready_for_lines(std::string_view first) {
  if (open_.state != State::Writing) {
    leave_not_open(kWriting, kNotOpenForOutput, "it is not open for writing");
    return false;
  }
  // Only the first line of an open can find its name taken by another
  // file: that is where the wait for the typed word comes. The lines after
  // it follow at once, with no question to the file system.
  if (!open_.name_unchecked) return true;
  const bool followed = follow_name(first);  // a reopen asks for the check again
  open_.name_unchecked = false;
  return followed;
}

void TextFile::write_line(std::string_view text) {
  if (!ready_for_lines(text)) return;
  for (const char c : text) put(static_cast<std::uint8_t>(c));
  put(kCR);
  put(kLF);
  if (open_.conduct.line_by_line) leave(flush());
  if (open_.lines.line_lost()) {
    // Its head is lost, so the line's rest never follows it to the file.
    open_.position = 0;
    open_.lines.line_ended();
  }
}

void TextFile::write_lines(std::string_view lines) {
  if (lines.empty() || !ready_for_lines(lines.substr(0, lines.find(static_cast<char>(kCR))))) return;
  if (const std::uint16_t number = flush(); number != 0) {
    leave(number);
    return;
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
  if (!open_.conduct.line_by_line) {
    leave(send(bytes));
    return;
  }
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t lf = lines.find(static_cast<char>(kLF), start);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (const std::uint16_t number = send(bytes.subspan(start, end - start)); number != 0) {
      leave(number);
      return;
    }
    start = end;
  }
}

std::uint16_t TextFile::sync() {
  if (!open_.conduct.synced || !open_.changed) return 0;  // a device or FIFO has nothing to sync
  steps_.show_screen();
  if (until_not_interrupted(steps_, [&] { return calls().fdatasync(open_.fd); }) != 0)
    return refused(kSyncing, errno, false);
  open_.changed = false;
  return 0;
}

std::uint16_t TextFile::shut() {
  std::uint16_t number = 0;
  if (open_.state == State::Writing) number = flush();
  // A word the screen has taken survives a power cut.
  if (number == 0 && open_.state == State::Writing) number = sync();
  steps_.show_screen();
  if (calls().close(open_.fd) != 0) number = refused(kClosing, errno, false);
  open_ = {};
  return number;
}

void TextFile::close() {
  if (open_.state == State::Closed) {
    // Nothing to write out and no descriptor to close; a stale one from
    // before a bind is never closed, as it may belong to someone else now.
    leave_not_open(kClosing, kNotOpen, "it is not open");
    return;
  }
  leave(shut());
}
