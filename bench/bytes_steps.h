#pragma once
// What the terminal-bytes benchmark replays: the steps, their texts, and a
// pty whose master counts what the terminal receives.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "menu.h"  // the program's own menu, drawn the same way by each

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    struct winsize size{25, 80, 0, 0};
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

struct Steps {
  std::size_t menu, echo, listing, end;
  std::size_t total() const { return menu + echo + listing + end; }
};

// The bytes of the curses program for the same steps.
Steps curses_program();
