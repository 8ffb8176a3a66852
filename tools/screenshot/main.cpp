// Takes the screenshots of the documentation: runs lexvocab on an 80x25
// pseudo-terminal through four screens and writes each as NAME.svg, and as
// NAME.png when rsvg-convert is installed.
//
// Usage: screenshot LEXVOCAB_BINARY OUTPUT_DIR

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "menu.h"
#include "svg.h"
#include "temp_dir.h"
#include "terminal.h"

namespace fs = std::filesystem;

// Passed to posix_spawnp in to_png, so that rsvg-convert runs with this process's environment.
extern char** environ;

namespace {

// One picture and how to get it. main() takes the snapshot between `reach` and `leave`, so `reach`
// must return with the wanted screen fully drawn, and `leave` must answer whatever prompt that
// screen is waiting on. `name` is also the base of the output file names.
struct Shot {
  const char* name;
  const char* title;
  // Drives the program from its menu to the screen to take.
  std::function<void(Terminal&)> reach;
  // Then from that screen to its end.
  std::function<void(Terminal&)> leave;
};

void write_file(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs of word_file as they are.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Flushed by hand because the stream's destructor would swallow a write error. A failed open
  // shows up here too, since the stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// A word file: the words, each ended by CR LF.
void word_file(const fs::path& path, const std::vector<std::string>& words) {
  std::string bytes;
  for (const std::string& w : words) bytes += w + "\r\n";
  write_file(path, bytes);
}

// From the program's own menu, at compile time only (nothing of the program
// is linked): the key of the choice whose text ends in `name`, and the
// menu's last line, which shows it is drawn.
consteval char key_of(std::string_view name) {
  // Lines with key 0 are passed over. Reaching the throw during constant evaluation stops the
  // build, so a renamed menu choice is noticed when this tool is compiled.
  for (const MenuLine& line : kMenu)
    if (line.key != 0 && line.text.ends_with(name)) return static_cast<char>(line.key);
  throw "no such menu choice";
}
// The closing '\0' lets the array be passed to Terminal::send as a C string of one character.
constexpr char kCreate[] = {key_of("Make a new file"), '\0'};
constexpr char kAdd[] = {key_of("Add to an existing file"), '\0'};
constexpr char kDisplay[] = {key_of("Display the contents of a file"), '\0'};
constexpr char kQuit[] = {key_of("Quit"), '\0'};
constexpr int kLastRow = kMenu[std::size(kMenu) - 1].row;
constexpr int kLastColumn = kMenu[std::size(kMenu) - 1].column;
constexpr std::string_view kLastText = kMenu[std::size(kMenu) - 1].text;

// Terminal::row keeps leading blanks and drops trailing ones, so the expected row needs its
// indent: a text at column 5 is preceded by four spaces.
void wait_menu(Terminal& t) {
  t.wait_for_row(kLastRow, std::string(static_cast<std::size_t>(kLastColumn - 1), ' ') + std::string(kLastText));
}

// The common end of the shots. It waits for the menu first, so the key is not sent while an
// earlier screen is still up, and it turns a nonzero exit status into an error.
void quit(Terminal& t) {
  wait_menu(t);
  t.send(kQuit);
  const int status = t.wait_exit();
  if (status != 0) throw std::runtime_error("Quit ended with status " + std::to_string(status));
}

// The display shot depends on the count and order: it waits for "kettle", the eleventh, on row 21
// and for "lantern", the twelfth, on row 1 after the page is turned.
const std::vector<std::string> kTwelveWords = {"apple",  "bridge",  "candle", "desert", "engine", "forest",
                                               "garden", "harbour", "island", "jacket", "kettle", "lantern"};

std::vector<Shot> shots() {
  return {
      {"menu", "lexvocab: the menu", [](Terminal& t) { wait_menu(t); }, quit},
      {"create", "lexvocab: making a new file",
       [](Terminal& t) {
         wait_menu(t);
         t.send(kCreate);
         t.wait_for_row(1, "Enter filename:");
         t.send("fruit\r");
         t.wait_for_row(1, "Entry number 1:");
         t.send("apple\r");
         t.wait_for_row(3, "Do you want to enter any more?");
       },
       [](Terminal& t) {
         t.send("n");
         quit(t);
       }},
      {"add", "lexvocab: adding to a file",
       [](Terminal& t) {
         wait_menu(t);
         t.send(kAdd);
         t.wait_for_row(1, "Enter filename:");
         t.send("animals\r");
         t.wait_for_row(2, "Do you wish to enter another word?");
         t.send("y");
         t.wait_for_row(3, "Enter a word:");
         // Sent without a CR, so the picture shows the word still being typed; `leave` sends the
         // CR.
         t.send("fox");
         t.wait_for_row(3, "Enter a word: fox");
       },
       [](Terminal& t) {
         t.send("\r");
         // The three words of animals.dat and "fox" make four, and 196 more makes 200. Changing
         // the words in fill_workspace changes this number.
         t.wait_for_row(1, "There is room for 196 more entries.");
         t.send("n");
         quit(t);
       }},
      {"display", "lexvocab: displaying a file",
       [](Terminal& t) {
         wait_menu(t);
         t.send(kDisplay);
         t.wait_for_row(1, "Enter filename:");
         t.send("words\r");
         // Both rows must match in the same look at the screen: the last word of the page and the
         // prompt below it.
         t.wait_until(
             [](const Terminal& s) { return s.row(21) == "kettle" && s.row(25).find("Press") != std::string::npos; },
             "the first page");
       },
       [](Terminal& t) {
         t.send(" ");
         t.wait_for_row(1, "lantern");
         t.send("\r");
         quit(t);
       }},
  };
}

// The files the shots start from.
void fill_workspace(const fs::path& dir) {
  // The add shot opens this file as "animals" and the display shot opens the next as "words". The
  // create shot's "fruit" is left out, since that file has to be new.
  word_file(dir / "animals.dat", {"cat", "dog", "emu"});
  word_file(dir / "words.dat", kTwelveWords);
}

// rsvg-convert from PATH; false when it is not there.
bool to_png(const fs::path& svg, const fs::path& png) {
  const std::string in = svg.string();
  const std::string out = png.string();
  std::vector<std::string> args = {"rsvg-convert", "--format=png", "--output=" + out, in};
  // posix_spawnp wants writable char pointers ended by a null. They point into `args`, which must
  // not change until the call is done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error comes back as the return value. Any spawn error counts as a missing converter, and
  // the run goes on without PNG files.
  if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A converter that started but failed is an error, unlike a missing one.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("rsvg-convert failed on " + in);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " LEXVOCAB_BINARY OUTPUT_DIR\n";
    return 2;
  }
  // Made absolute because Terminal gives the program the workspace as its directory, where a
  // relative path would lead elsewhere.
  const fs::path binary = fs::absolute(argv[1]);
  const fs::path out_dir = argv[2];
  try {
    fs::create_directories(out_dir);
    const TempDir folder("shots");
    const fs::path& workspace = folder.path();
    fill_workspace(workspace);
    bool png = true;
    for (const Shot& shot : shots()) {
      Snapshot picture;
      {
        // A new process for each shot, so that each begins at the menu. The workspace is shared,
        // however, and files changed by one shot stay changed for the next.
        Terminal t(binary, workspace);
        shot.reach(t);
        picture = t.snapshot();
        // Run before the picture is written: if the program does not end properly, this throws and
        // the shot leaves no file.
        shot.leave(t);
      }
      const fs::path svg = out_dir / (std::string(shot.name) + ".svg");
      write_file(svg, render_svg(picture, shot.title));
      std::cout << "wrote " << svg.string() << "\n";
      if (png) {
        const fs::path png_path = out_dir / (std::string(shot.name) + ".png");
        // Once this is false, later shots skip the conversion, so the message below appears at
        // most once.
        png = to_png(svg, png_path);
        if (png)
          std::cout << "wrote " << png_path.string() << "\n";
        else
          std::cout << "rsvg-convert not found: no PNG files\n";
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "screenshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
