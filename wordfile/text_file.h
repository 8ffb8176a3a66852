#pragma once
// The word-file variable: a bound name, a state, a descriptor and a 128-byte
// buffer. Every operation but bind leaves its outcome in INOUTRES. Nothing
// here allocates but read_whole, and nothing writes on destruction. A block
// that fails to go out, or goes out only in part, takes the file back to
// the end of its last whole line first, so a failure stop leaves whole lines only; a close
// makes what was written durable before it reports success. A regular file
// open for writing is locked from its first block to its close. Lines go
// out in the buffer's 128-byte blocks (write_line), or as blocks of whole
// lines that the caller has made (write_lines), through the same steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "file_calls.h"
#include "file_name.h"
#include "file_snapshot.h"
#include "file_step.h"
#include "line_scan.h"
#include "runtime.h"
#include "short_string.h"
#include "whole_lines.h"

class TextFile {
 public:
  static constexpr std::size_t kBufferSize = 128;
  // The bytes that give a word file its shape.
  static constexpr std::uint8_t kCR = line_scan::kCR;
  static constexpr std::uint8_t kLF = line_scan::kLF;
  static constexpr std::uint8_t kCtrlZ = line_scan::kEndMark;  // ends the data

  enum class State : std::uint8_t { Closed, Reading, Writing };

  // The word file and its backup both go through `calls`, and around their
  // system calls ask `steps` to show the screen and attend to what arrived
  // (file_step.h: an attend may end the program in the middle of any
  // operation but bind).
  explicit TextFile(const FileCalls& calls = posix_file_calls(), const FileStepHooks& steps = {})
      : calls_(&calls), steps_(steps) {}
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Names bound from now on go to the file system in UTF-8 (the terminal's
  // spelling of the typed characters) rather than byte for byte; on a
  // system that takes names in Unicode only, always (file_types.h).
  void use_utf8_names(bool utf8) { utf8_names_ = utf8 || kNamesInUtf8Only; }
  // Keeps the first kBoundNameLength characters; state closed. Never fails,
  // touches no file.
  void bind(std::string_view name);
  // Creates, or empties in place once the old words are in the backup
  // (backup.h); open for writing. A backup that cannot be made fails it.
  void create();
  // Create for a file read whole before: only while the name still reaches
  // the file `read` holds, with the same bytes, as asked under the lock
  // before anything is emptied (a file that is gone is refused as an open
  // for appending is). False when the file has changed since it was read:
  // then no file is touched, the variable is closed and no number is left.
  bool create_unchanged(const FileSnapshot& read);
  // All of the file's bytes into `snapshot`, with which file it is: opened
  // and refused as open_read is, and closed again; anything but a regular
  // file is noted as such and not read, and so is one of more than `most`
  // bytes (noted as too large, with its size), so that no file can take
  // more memory than that. The bytes are the one thing here that
  // allocates.
  void read_whole(FileSnapshot& snapshot, std::size_t most);
  // Reads from now on fill `blocks` rather than the 128-byte buffer, which
  // must outlive them: a long read from start to end (--list) then costs a
  // system call per large block. The lines read are the same.
  void read_in(std::span<std::uint8_t> blocks) { reads_ = blocks; }
  void open_read();    // existing file, read access
  void open_append();  // existing file, read and write; writes go at its end
  // True when the next character is Ctrl-Z or none is left. Asked once a
  // line, so the common case is inline. A file not open for reading leaves
  // its number and counts as ended, so a loop over its lines stops.
  bool at_eof() {
    if (open_.state == State::Reading) return next_byte() == kCtrlZ;
    refuse_reading();
    return true;
  }
  // Reads one line: at most dest.size() characters are kept, the rest of the
  // line and its line end are passed over. Returns how many were kept.
  std::size_t read_line(std::span<char> dest);
  template <std::size_t N>
  void read_line(ShortString<N>& dest) {
    dest.set_size(read_line(std::span<char>(dest.data(), N)));
  }
  // The lines from here on that the read buffer holds whole and plain, so
  // that read_line would give each as it lies there, taken at once: each
  // ended by CR LF, with no CR, LF or end mark of its own and at most
  // `longest` characters; no more than `most` bytes of them. Empty when
  // the next line is not such a line, or not all there: read_line takes it
  // then. For --list, which shows a million lines in one pass over them.
  std::span<const std::uint8_t> take_plain_lines(std::size_t most, std::size_t longest);
  // The text, then CR LF. A file opened for appending whose name has come
  // to reach another file meanwhile (saved anew by an editor, moved over)
  // is opened for appending again first, so the word goes where the name
  // points.
  void write_line(std::string_view text);
  // Whole lines, each its text then CR LF, as one block (a device, which
  // shows each line as it is written, gets a block a line), after what
  // write_line holds; the same check of the name comes before the first
  // line of an open. A kill between two blocks leaves whole lines.
  void write_lines(std::string_view lines);
  void close();  // writes out the buffer, syncs a regular file it changed, closes

  State state() const { return open_.state; }
  std::string_view name() const { return {name_.data(), name_length_}; }
  // The bound name as the file system gets it.
  std::string_view path() const { return {path_.data(), path_length_}; }

 private:
  // What the next character is taken to be once none is left: the end
  // mark's value, so that the data ends there as at a mark, and one
  // comparison with kCtrlZ asks for either.
  static constexpr std::uint8_t kNothingLeft = kCtrlZ;
  // Finds the next character (or kNothingLeft) without taking it; the
  // buffer is refilled only when it is used up.
  std::uint8_t next_byte() { return open_.position < open_.filled ? reads_[open_.position] : refill(); }
  std::uint8_t refill();
  ssize_t read_block(std::span<std::uint8_t> into);         // up to `into`'s size from the file
  void refuse_reading();                                    // not open for reading: leaves the number and the reason
  void put(std::uint8_t byte);                              // into the buffer; a full buffer goes out
  std::uint16_t flush();                                    // the buffer as one block; 0 or a number
  std::uint16_t send(std::span<const std::uint8_t> block);  // one block to the file; 0 or a number
  void take_lock();                                         // the lock the first block of an open waits for
  // After `block` went out only in part (`sent` bytes of it, 0 when it was
  // refused): back to the end of the last whole line this variable wrote.
  void cut_to_whole_lines(std::span<const std::uint8_t> block, std::size_t sent);
  // Whether a line may go out now, `first` being the first line's text:
  // open for writing, and the name checked before an open's first line.
  bool ready_for_lines(std::string_view first);
  std::uint16_t sync();                                         // fdatasync of a regular file; 0 or a number
  std::uint16_t shut();                                         // flush if writing, sync, close(2), state closed
  bool open_file(int flags, int fifo_flags, FileOffset* size);  // the common part of the opens
  // Create's open with `flags`, and the emptying once the words are kept
  // (compared with `unchanged_since` first, when given); false when that
  // found the file changed.
  bool create_keeping_words(int flags, const FileSnapshot* unchanged_since);
  void remove_end_mark(FileOffset size);  // the Ctrl-Z tail of a file opened for appending
  // True when the word may go to the open file; false when the name reaches
  // another file that could not be opened for appending (its number left).
  bool follow_name(std::string_view word);
  const FileCalls& calls() const { return *calls_; }
  void leave(std::uint16_t number);  // a failure number into INOUTRES
  // Notes why `action` failed, for the reason line after a failure stop, and
  // gives the number for `errnum`; `named` for a request made by name.
  std::uint16_t refused(const FileAction& action, int errnum, bool named, const char* detail = nullptr);
  void leave_not_open(const FileAction& action, std::uint16_t number, const char* state);

  // What the kind of file an open finds means for it, decided there once
  // (conduct_of), so that each rule below asks its own fact and no other
  // place tells the kinds apart.
  struct Conduct {
    bool read_whole = false;                 // read to its end in one go: only a file that surely ends
    bool words_kept = false;                 // a create keeps its words in a backup and makes a new name durable
    bool locked = false;                     // writing waits for the lock and holds it to the close
    bool cut_back = false;                   // a block that fails is taken back to the last whole line
    bool synced = false;                     // the close makes what was written durable
    bool end_mark_stripped = false;          // an open for appending takes the Ctrl-Z tail away
    bool line_by_line = false;               // each line goes out as it is written (a device shows it)
    bool short_write_taken = false;          // a block taken in part counts as sent (a device may take less)
    bool written_until_reader_gone = false;  // a block follows its reader in parts (a FIFO)
  };
  // A regular file, a character device, and anything else (a FIFO, a
  // socket, a block device).
  static Conduct conduct_of(mode_t mode);
  // One open of the bound name: everything it holds and still owes. A
  // fresh value is no open file, so forgetting one is one assignment.
  struct OpenFile {
    State state = State::Closed;
    int fd = -1;
    Conduct conduct;
    FileDevice device = 0;  // the open file, to tell whether the name still reaches it
    FileInode inode = 0;
    bool lock_due = false;        // a regular file open for writing, not yet locked
    bool name_unchecked = false;  // opened for appending, no line written yet
    bool changed = false;         // written to (or cut) since the open: the close syncs it
    std::size_t position = 0;     // the next byte to take, or the buffer's to fill
    std::size_t filled = 0;       // bytes the last read delivered
    WholeLines lines;             // of the bytes written through this open
  };

  const FileCalls* calls_;
  FileStepHooks steps_;
  bool utf8_names_ = kNamesInUtf8Only;
  std::array<char, kBoundNameLength> name_{};
  std::size_t name_length_ = 0;
  std::array<char, kBoundPathLength + 1> path_{};  // NUL-terminated for open(2)
  std::size_t path_length_ = 0;
  OpenFile open_;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::span<std::uint8_t> reads_{buffer_};  // where reads go
};
