// Word-file throughput and append cost, each as a ratio measured side by
// side in one run (the runs interleave, and the median of each is taken):
//  - counting 10^6 lines through the word file the way adding does (at end
//    of file, then read a line into 255 characters), against a bare loop of
//    128-byte reads and a 64 KiB reader;
//  - opening for appending and writing one word, on a 10^7-line file against
//    a 200-line one (without the close's sync, whose time is the disk's, not
//    the file's);
//  - what the close's sync costs per word added, on a file in the directory
//    given as the argument (the build directory: /tmp may be a tmpfs, which
//    has nothing to sync).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime.h"
#include "text_file.h"

namespace {

using Clock = std::chrono::steady_clock;

void make_file(const std::string& path, long lines) {
  FILE* out = std::fopen(path.c_str(), "wb");
  for (long i = 0; i < lines; ++i) std::fprintf(out, "w%07ld\r\n", i % 10000000);
  std::fclose(out);
}

long bare_reads(const std::string& path, std::size_t block) {
  std::vector<char> buffer(block);
  const int fd = open(path.c_str(), O_RDONLY);
  long total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), block)) > 0;) total += n;
  close(fd);
  return total;
}

long count_through_file(const std::string& path) {
  static TextFile file;
  ShortString<255> line;
  file.bind(path);
  file.open_read();
  long lines = 0;
  while (!file.at_eof()) {
    ++lines;
    file.read_line(line);
  }
  file.close();
  return lines;
}

int no_sync(int) { return 0; }

// The real calls, but a close that does not sync.
const FileCalls& calls_without_sync() {
  static const FileCalls calls = [] {
    FileCalls c = posix_file_calls();
    c.fdatasync = no_sync;
    return c;
  }();
  return calls;
}

void append_one(const std::string& path, bool synced = false) {
  static TextFile unsynced(calls_without_sync());
  static TextFile with_sync;
  TextFile& file = synced ? with_sync : unsynced;
  file.bind(path);
  file.open_append();
  file.write_line("emu");
  file.close();
}

// Median seconds of each task over `rounds`, the tasks taking turns.
std::vector<double> side_by_side(const std::vector<std::function<void()>>& tasks, int rounds) {
  std::vector<std::vector<double>> times(tasks.size());
  for (int r = 0; r < rounds; ++r)
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      const auto start = Clock::now();
      tasks[t]();
      times[t].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  std::vector<double> medians;
  for (auto& v : times) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    medians.push_back(v[v.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string disk_dir = argc > 1 ? argv[1] : ".";
  const std::string dir = "/tmp/lexvocab-bench-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  const std::string million = dir + "/million.dat";
  make_file(million, 1000000);

  long counted = 0;
  const auto read = side_by_side({[&] { bare_reads(million, 128); }, [&] { counted = count_through_file(million); },
                                  [&] { bare_reads(million, 65536); }},
                                 31);
  std::printf("count 10^6 lines (%ld counted, INOUTRES %u)\n", counted, INOUTRES);
  std::printf("  bare 128-byte reads  %8.2f ms  1.00x\n", read[0] * 1e3);
  std::printf("  through the word file %7.2f ms  %.2fx\n", read[1] * 1e3, read[1] / read[0]);
  std::printf("  64 KiB reads         %8.2f ms  %.2fx\n", read[2] * 1e3, read[2] / read[0]);

  // The long file is sparse apart from its tail: appending reads only the
  // last 128 bytes, so what lies before them does not matter to it.
  const std::string small = dir + "/small.dat";
  const std::string large = dir + "/large.dat";
  make_file(small, 200);
  const std::string tail = dir + "/tail.dat";
  make_file(tail, 200);
  const off_t large_size = 10000000L * 10;
  {
    const int fd = open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)ftruncate(fd, large_size - 2000);
    const int in = open(tail.c_str(), O_RDONLY);
    char bytes[2000];
    (void)pwrite(fd, bytes, static_cast<std::size_t>(pread(in, bytes, 2000, 0)), large_size - 2000);
    close(in);
    close(fd);
  }
  struct stat small_st {};
  struct stat large_st {};
  stat(small.c_str(), &small_st);
  stat(large.c_str(), &large_st);
  // Each round times the append alone; the word is taken off again untimed.
  std::vector<double> small_times, large_times;
  auto time_append = [](const std::string& path, off_t size, std::vector<double>& times) {
    const auto start = Clock::now();
    append_one(path);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    (void)truncate(path.c_str(), size);
  };
  for (int r = 0; r < 4001; ++r) {
    time_append(small, small_st.st_size, small_times);
    time_append(large, large_st.st_size, large_times);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const std::vector<double> append = {median(small_times), median(large_times)};
  std::printf("append one word (open for appending, write a line, close)\n");
  std::printf("  200 lines            %8.2f us  1.00x\n", append[0] * 1e6);
  std::printf("  10^7 lines           %8.2f us  %.2fx\n", append[1] * 1e6, append[1] / append[0]);

  // The same word, added with the close's sync and without, taking turns;
  // each round takes the word off again untimed.
  const std::string synced = disk_dir + "/lexvocab-bench-sync-" + std::to_string(getpid()) + ".dat";
  make_file(synced, 200);
  struct stat synced_st {};
  stat(synced.c_str(), &synced_st);
  std::vector<double> with_times, without_times;
  for (int r = 0; r < 301; ++r) {
    for (const bool sync : {true, false}) {
      std::vector<double>& times = sync ? with_times : without_times;
      const auto start = Clock::now();
      append_one(synced, sync);
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      (void)truncate(synced.c_str(), synced_st.st_size);
    }
  }
  unlink(synced.c_str());
  const double with_sync = median(with_times);
  const double without_sync = median(without_times);
  std::printf("add one word to a 200-line file in %s (INOUTRES %u)\n", disk_dir.c_str(), INOUTRES);
  std::printf("  without the sync     %8.2f us\n", without_sync * 1e6);
  std::printf("  with the sync        %8.2f us  (the sync: %.2f us a word)\n", with_sync * 1e6,
              (with_sync - without_sync) * 1e6);

  const bool met = read[1] / read[0] <= 1.2 && append[1] / append[0] <= 1.05;
  std::printf("goals (word file at most 1.2x bare reads; append within 1.05x): %s\n", met ? "met" : "MISSED");
  for (const auto& f : {million, small, large, tail}) unlink(f.c_str());
  rmdir(dir.c_str());
  return met ? 0 : 1;
}
