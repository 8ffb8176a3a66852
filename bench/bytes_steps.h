#pragma once
// What the terminal-bytes benchmark replays: the steps, their texts, the
// word file the listing reads, and a pty whose master counts what the
// terminal receives.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "menu.h"  // the program's own menu, drawn the same way by each

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    winsize size{25, 80, 0, 0};
    openpty(&master, &slave, nullptr, nullptr, &size);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Bytes the terminal has received since the last call.
  std::size_t drain() const {
    char buffer[4096];
    std::size_t total = 0;
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
    return total;
  }
  void type(const char* keys) const { [[maybe_unused]] auto n = write(master, keys, std::strlen(keys)); }
};

inline std::vector<std::string> words() {
  std::vector<std::string> list;
  for (int i = 1; i <= 30; ++i) list.push_back("word" + std::to_string(100 + i).substr(1));
  return list;
}

// The listing's word file: the words, each ended by CR LF.
inline std::string write_word_file() {
  const std::string path = "/tmp/lexvocab-bench-" + std::to_string(getpid()) + ".dat";
  std::ofstream out(path, std::ios::binary);
  for (const std::string& w : words()) out << w << "\r\n";
  return path;
}

// The size of a block the word file reads, and a page of the display: the
// program shows the screen before each block read.
constexpr std::size_t kBlock = 128;

// write(2) calls this thread has made, as the kernel counts them; the
// thread that types the keys has a count of its own.
inline std::size_t writes_made() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  std::size_t value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return 0;
}

struct Steps {
  std::size_t menu, echo, listing, end;
  std::size_t total() const { return menu + echo + listing + end; }
};

// One program's figures: the bytes and the write(2) calls of each step,
// the writes of the whole session (the steps and what lies between them),
// and the blocks the listing read while it was measured.
struct Run {
  Steps bytes;
  Steps writes;
  std::size_t session_writes;
  std::size_t listing_blocks;
};

// The curses program for the same steps, on a pty of its own.
Run curses_program(const std::string& word_file);
