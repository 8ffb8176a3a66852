#pragma once
// Runs the program in-process against a scripted keyboard, in a fresh
// temporary directory, and records how it ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "menu.h"
#include "program_state.h"
#include "runtime.h"
#include "scripted_device.h"
#include "temp_dir.h"
#include "terminal.h"
#include "workflows.h"

class Session : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    folder_.emplace("app");
    dir_ = folder_->path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // A session stopped in mid-workflow may leave the word file open: it is
    // closed, its descriptor with it, once the console is, so that the
    // close shows and attends to nothing.
    if (F.state() != TextFile::State::Closed) {
      close_console();
      F.close();
    }
    std::filesystem::current_path(home_);
    folder_.reset();
  }

  // Runs START until the program ends or the script runs out.
  void run(std::vector<Key> script) { run_on(std::make_unique<ScriptedDevice>(std::move(script))); }
  void run_on(std::unique_ptr<ScriptedDevice> device) {
    device_ = std::move(device);
    INOUTRES = 0;
    exit_status_.reset();
    try {
      exit_status_ = run_on_device(*device_, START);
    } catch (const ScriptExhausted&) {
    }
  }

  // Rows 1 to 25, trailing blanks dropped.
  static std::vector<std::string> rows() {
    std::vector<std::string> all;
    for (int row = 1; row <= kScreenHeight; ++row) all.push_back(screen_row(row));
    return all;
  }
  // The menu as the program's own table places it, trailing blanks dropped.
  static std::vector<std::string> menu_rows() {
    std::vector<std::string> all(kScreenHeight);
    for (const MenuLine& line : kMenu)
      all.at(static_cast<std::size_t>(line.row - 1)) =
          std::string(static_cast<std::size_t>(line.column - 1), ' ') + std::string(line.text);
    return all;
  }
  // The cursor as column and row from 1 on the whole screen.
  static std::pair<int, int> cursor() { return {console_screen().cursor().x + 1, console_screen().cursor().y + 1}; }

  std::optional<int> exit_status_;  // empty: the script ran out first
  std::unique_ptr<ScriptedDevice> device_;
  std::optional<TempDir> folder_;  // made for each test, removed with all it holds
  std::filesystem::path dir_;
  std::filesystem::path home_;
};
