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
#include "file_step.h"
#include "interrupted_calls.h"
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

// The ordinary characters from `from` on, up to the first CR or end mark
// or `limit`: copies them to `to` and gives where they stop. Plain
// pointers, so the compiler need not fear the copy overwriting the file
// variable's own fields.
const std::uint8_t* copy_run(const std::uint8_t* from, const std::uint8_t* limit, char* to) {
  while (from != limit && *from != TextFile::kCR && *from != TextFile::kCtrlZ) *to++ = static_cast<char>(*from++);
  return from;
}
const std::uint8_t* skip_run(const std::uint8_t* from, const std::uint8_t* limit) {
  while (from != limit && *from != TextFile::kCR && *from != TextFile::kCtrlZ) ++from;
  return from;
}

}  // namespace

void TextFile::leave(std::uint16_t number) {
  if (number != 0) INOUTRES = number;
}

std::uint16_t TextFile::refused(const FileAction& action, int errnum, bool named) {
  note_failure_reason(action, path(), errnum);
  return error_number(errnum, named ? path_.data() : nullptr);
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
  state_ = State::Closed;
  forget_descriptor();
}

void TextFile::forget_descriptor() {
  fd_ = -1;
  is_device_ = false;
  is_regular_ = false;
  lock_due_ = false;
  name_unchecked_ = false;
  device_ = 0;
  inode_ = 0;
  changed_ = false;
  position_ = 0;
  filled_ = 0;
  unfinished_ = 0;
  cr_ended_last_block_ = false;
  line_lost_ = false;
}

// Opens the bound name and makes sure it is something a text file can be:
// Linux opens a directory for reading, which the word file must refuse at
// the open rather than at the first read. On failure no descriptor is left.
bool TextFile::open_file(int flags, off_t* size) {
  if (state_ != State::Closed) {
    // Reopening closes first, so no descriptor is lost on the way.
    const std::uint16_t number = shut();
    if (number != 0) {
      leave(number);
      return false;
    }
  }
  forget_descriptor();

  show_before_file_step();
  const int fd = until_not_interrupted([&] { return calls().open(path_.data(), flags | O_CLOEXEC, kOrdinaryFile); });
  if (fd < 0) {
    leave(refused(opening(flags), errno, true));
    return false;
  }
  struct stat st {};
  if (calls().fstat(fd, &st) != 0) {
    const int errnum = errno;
    calls().close(fd);
    leave(refused(opening(flags), errnum, false));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    calls().close(fd);
    note_failure_reason(opening(flags), path(), EISDIR);
    leave(kAccessDenied);
    return false;
  }
  fd_ = fd;
  is_device_ = S_ISCHR(st.st_mode);
  is_regular_ = S_ISREG(st.st_mode);
  lock_due_ = is_regular_ && (flags & O_ACCMODE) != O_RDONLY;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  if (size != nullptr) *size = st.st_size;
  return true;
}

void TextFile::create() {
  // Opened without emptying: a file that holds words is emptied only once
  // they are safe in its backup. The words go at the end, behind any that
  // another program adds after the emptying.
  off_t size = 0;
  if (!open_file(O_WRONLY | O_CREAT | O_APPEND, &size)) return;
  if (!name_made_durable(size) || !empty_keeping_words(size)) {
    calls().close(fd_);
    forget_descriptor();
    return;
  }
  state_ = State::Writing;
}

// A name the create may have just made (an empty regular file) reaches
// the disk with its folder's sync, so that a power cut cannot take it away
// from words synced later. False, with the number and the reason left,
// when it cannot be synced.
bool TextFile::name_made_durable(off_t size_at_open) {
  if (!is_regular_ || size_at_open != 0) return true;
  const int errnum = sync_folder_of(path_.data(), device_, inode_, calls());
  if (errnum == 0) return true;
  leave(refused(kCreating, errnum, false));
  return false;
}

// A regular file that holds words is copied to its backup and then emptied
// in place, under a lock: a second Make of the same file waits for it, then
// finds the file empty and keeps the older backup; a word being added waits
// too, and goes into the emptied file. Anything else is taken as it is.
// False, with the number and the reason left, when the words could not be
// kept: then every file is as it was.
bool TextFile::empty_keeping_words(off_t size_at_open) {
  if (!is_regular_ || size_at_open == 0) return true;
  // A file system without locks still gets its backup.
  until_not_interrupted([&] { return calls().flock(fd_, LOCK_EX); });
  // Looked at again under the lock: another Make may have emptied it.
  struct stat st {};
  if (calls().fstat(fd_, &st) != 0) {
    leave(refused(kCreating, errno, false));
    return false;
  }
  if (st.st_size > 0) {
    char backup[PATH_MAX];
    const int errnum = keep_backup(path_.data(), st, backup, calls());
    if (errnum != 0) {
      note_failure_reason(kKeepingABackup, path(), backup, errnum, "the file is as it was");
      leave(error_number(errnum, nullptr));
      return false;
    }
    if (calls().ftruncate(fd_, 0) != 0) {
      leave(refused(kCreating, errno, false));
      return false;
    }
  }
  calls().flock(fd_, LOCK_UN);
  return true;
}

void TextFile::open_read() {
  if (open_file(O_RDONLY, nullptr)) state_ = State::Reading;
}

void TextFile::open_append() {
  off_t size = 0;
  // Every write goes at the end as it is then, not as it was at the open:
  // another program may add to the file, or make it anew, meanwhile.
  if (!open_file(O_RDWR | O_APPEND, &size)) return;
  state_ = State::Writing;
  name_unchecked_ = true;
  if (!is_device_) remove_end_mark(size);
}

void TextFile::remove_end_mark(off_t size) {
  // Only the last block can hold an end mark worth removing; one farther
  // back is left where it is, and the search costs the same for any size.
  // Nothing here fails the open: at worst the words go behind the old end.
  const off_t start = size > static_cast<off_t>(kBufferSize) ? size - static_cast<off_t>(kBufferSize) : 0;
  if (calls().lseek(fd_, start, SEEK_SET) == start) {
    const ssize_t got = read_block();
    if (got > 0) {
      const auto* begin = buffer_.data();
      const auto* mark = std::find(begin, begin + got, kCtrlZ);
      if (mark != begin + got && calls().ftruncate(fd_, start + (mark - begin)) == 0) changed_ = true;
    }
  }
}

ssize_t TextFile::read_block() {
  show_before_file_step();
  return until_not_interrupted([&] { return calls().read(fd_, buffer_.data(), kBufferSize); });
}

std::uint8_t TextFile::refill() {
  const ssize_t got = read_block();
  const int errnum = errno;
  // An endless device never blocks: what arrived is looked at between blocks.
  if (attention_requested()) attend_during_file_step();
  position_ = 0;
  if (got <= 0) {
    filled_ = 0;
    if (got < 0) leave(refused(kReading, errnum, false));
    return kCtrlZ;
  }
  filled_ = static_cast<std::size_t>(got);
  return buffer_[0];
}

void TextFile::refuse_reading() { leave_not_open(kReading, kNotOpenForInput, "it is not open for reading"); }

std::size_t TextFile::read_line(std::span<char> dest) {
  if (state_ != State::Reading) {
    refuse_reading();
    return 0;
  }
  // Mostly the whole line, its CR and the byte after it are in the buffer
  // already: then the line is taken in one run.
  {
    const std::uint8_t* from = buffer_.data() + position_;
    const std::uint8_t* end = buffer_.data() + filled_;
    const std::uint8_t* stop = copy_run(from, from + std::min(filled_ - position_, dest.size()), dest.data());
    if (end - stop >= 2 && *stop == kCR) {
      position_ += static_cast<std::size_t>(stop - from) + (stop[1] == kLF ? 2 : 1);
      return static_cast<std::size_t>(stop - from);
    }
  }
  // Otherwise characters are taken a run at a time: all that the buffer
  // holds up to the next CR or end mark, as far as the destination has room.
  std::size_t count = 0;
  while (count < dest.size()) {
    if (position_ == filled_ && refill() == kCtrlZ) return count;
    const std::uint8_t* from = buffer_.data() + position_;
    const std::uint8_t* limit = from + std::min(filled_ - position_, dest.size() - count);
    const std::uint8_t* stop = copy_run(from, limit, dest.data() + count);
    position_ += static_cast<std::size_t>(stop - from);
    count += static_cast<std::size_t>(stop - from);
    if (stop != limit) break;  // at a CR or an end mark
  }
  // Pass over the rest of the line and its CR; an end mark stays in place.
  for (;;) {
    if (position_ == filled_ && refill() == kCtrlZ) return count;
    const std::uint8_t* from = buffer_.data() + position_;
    const std::uint8_t* stop = skip_run(from, buffer_.data() + filled_);
    position_ += static_cast<std::size_t>(stop - from);
    if (position_ == filled_) continue;
    if (*stop == kCtrlZ) return count;
    ++position_;  // the CR
    break;
  }
  if (next_byte() == kLF) ++position_;
  return count;
}

std::size_t TextFile::line_end_within(std::size_t limit) const {
  for (std::size_t p = limit; p > 0; --p)
    if (buffer_[p - 1] == kLF && (p >= 2 ? buffer_[p - 2] == kCR : cr_ended_last_block_)) return p;
  return 0;
}

// Held from the first block to the close, which releases it: a Make of the
// file then copies it to its backup before these lines or empties it before
// them, never in between, and no other program's line comes between two of
// this one's blocks. Where the file system has no locks, the lines go out
// all the same, as the backup does.
void TextFile::take_lock() {
  lock_due_ = false;
  until_not_interrupted([&] { return calls().flock(fd_, LOCK_EX); });
}

std::uint16_t TextFile::flush() {
  const std::size_t length = position_;
  position_ = 0;  // the block is gone from the buffer whatever the write does
  if (length == 0 || line_lost_) return 0;
  show_before_file_step();
  if (lock_due_) take_lock();
  const ssize_t sent = until_not_interrupted([&] { return calls().write(fd_, buffer_.data(), length); });
  const int errnum = errno;
  // A device may take less at a time; a disk that does is full.
  if (sent >= 0 && (static_cast<std::size_t>(sent) == length || is_device_)) {
    changed_ = true;
    const std::size_t line_end = line_end_within(length);
    unfinished_ = line_end > 0 ? static_cast<off_t>(length - line_end) : unfinished_ + static_cast<off_t>(length);
    cr_ended_last_block_ = buffer_[length - 1] == kCR;
    return 0;
  }
  cut_to_whole_lines(sent > 0 ? static_cast<std::size_t>(sent) : 0);
  line_lost_ = line_end_within(length) != length;  // the line goes on past the block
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
void TextFile::cut_to_whole_lines(std::size_t sent) {
  if (!is_regular_) return;  // a device or FIFO cannot take bytes back
  const std::size_t line_end = line_end_within(sent);
  const off_t part = line_end > 0 ? static_cast<off_t>(sent - line_end) : unfinished_ + static_cast<off_t>(sent);
  if (part == 0) return;
  const off_t end = calls().lseek(fd_, 0, SEEK_CUR);
  struct stat st {};
  if (end < part || calls().fstat(fd_, &st) != 0 || st.st_size != end) return;
  if (until_not_interrupted([&] { return calls().ftruncate(fd_, end - part); }) == 0) unfinished_ = 0;
}

void TextFile::put(std::uint8_t byte) {
  buffer_[position_++] = byte;
  if (position_ == kBufferSize) leave(flush());
}

bool TextFile::follow_name(std::string_view word) {
  struct stat st {};
  // A name that reaches no file, or cannot be asked, keeps the open file:
  // the next open by that name then says what became of it.
  if (until_not_interrupted([&] { return calls().stat(path_.data(), &st); }) != 0) return true;
  if (st.st_dev == device_ && st.st_ino == inode_) return true;
  open_append();
  if (state_ == State::Writing) return true;
  // The word as the user typed it, in the spelling of the reason line.
  std::array<char, longest_file_system_name(255)> spelled{};
  const std::string_view shown = word.substr(0, 255);
  note_word_not_added({spelled.data(), file_system_name(shown, utf8_names_, spelled)});
  return false;
}

void TextFile::write_line(std::string_view text) {
  if (state_ != State::Writing) {
    leave_not_open(kWriting, kNotOpenForOutput, "it is not open for writing");
    return;
  }
  // Only the first line of an open can find its name taken by another
  // file: that is where the wait for the typed word comes. The lines after
  // it follow at once, with no question to the file system.
  if (name_unchecked_) {
    const bool followed = follow_name(text);  // a reopen asks for the check again
    name_unchecked_ = false;
    if (!followed) return;
  }
  for (const char c : text) put(static_cast<std::uint8_t>(c));
  put(kCR);
  put(kLF);
  // A device shows each line as it is written.
  if (is_device_) leave(flush());
  if (line_lost_) {
    // Its head is lost, so the line's rest never follows it to the file.
    position_ = 0;
    line_lost_ = false;
  }
}

std::uint16_t TextFile::sync() {
  if (!is_regular_ || !changed_) return 0;  // a device or FIFO has nothing to sync
  show_before_file_step();
  if (until_not_interrupted([&] { return calls().fdatasync(fd_); }) != 0) return refused(kSyncing, errno, false);
  changed_ = false;
  return 0;
}

std::uint16_t TextFile::shut() {
  std::uint16_t number = 0;
  if (state_ == State::Writing) number = flush();
  // A word the screen has taken survives a power cut.
  if (number == 0 && state_ == State::Writing) number = sync();
  show_before_file_step();
  if (calls().close(fd_) != 0) number = refused(kClosing, errno, false);
  state_ = State::Closed;
  forget_descriptor();
  return number;
}

void TextFile::close() {
  if (state_ == State::Closed) {
    // Nothing to write out and no descriptor to close; a stale one from
    // before a bind is never closed, as it may belong to someone else now.
    leave_not_open(kClosing, kNotOpen, "it is not open");
    return;
  }
  leave(shut());
}
