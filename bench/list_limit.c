/* The floor for --list: a word file to standard output in one plain pass,
   128 KiB reads, each byte through a 256-entry table to UTF-8 (CR dropped,
   LF kept as the line end), output in large writes. With --bytes the bytes
   go out as they are, CR dropped, as --list does without UTF-8.

     list_limit [--bytes] FILE > OUT */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cp437_glyphs.h"

enum { kRead = 128 * 1024, kWrite = 128 * 1024 };

static unsigned char in[kRead];
static unsigned char out[kWrite + 4 * kRead];
static unsigned char utf8[256][4];
static unsigned char length[256];

static void make_table(int bytes) {
  for (int b = 0; b < 256; ++b) {
    const unsigned ch = bytes ? (unsigned)b : kGlyphs[b];
    unsigned char* to = utf8[b];
    if (ch < 0x80) {
      to[0] = (unsigned char)ch;
      length[b] = 1;
    } else if (ch < 0x800) {
      to[0] = (unsigned char)(0xC0 | ch >> 6);
      to[1] = (unsigned char)(0x80 | (ch & 0x3F));
      length[b] = 2;
    } else {
      to[0] = (unsigned char)(0xE0 | ch >> 12);
      to[1] = (unsigned char)(0x80 | (ch >> 6 & 0x3F));
      to[2] = (unsigned char)(0x80 | (ch & 0x3F));
      length[b] = 3;
    }
  }
  utf8['\n'][0] = '\n';
  length['\n'] = 1;
  length['\r'] = 0;
}

static int write_all(const unsigned char* from, size_t count) {
  while (count > 0) {
    const ssize_t sent = write(1, from, count);
    if (sent < 0) return -1;
    from += sent;
    count -= (size_t)sent;
  }
  return 0;
}

static int pass_bytes(int fd) {
  size_t held = 0;
  ssize_t got;
  while ((got = read(fd, in, sizeof in)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      out[held] = in[i];
      held += in[i] != '\r';
    }
    if (held >= kWrite) {
      if (write_all(out, held) != 0) return 1;
      held = 0;
    }
  }
  return got < 0 || write_all(out, held) != 0;
}

static int pass_utf8(int fd) {
  size_t held = 0;
  ssize_t got;
  while ((got = read(fd, in, sizeof in)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      memcpy(out + held, utf8[in[i]], 4);
      held += length[in[i]];
    }
    if (held >= kWrite) {
      if (write_all(out, held) != 0) return 1;
      held = 0;
    }
  }
  return got < 0 || write_all(out, held) != 0;
}

int main(int argc, char** argv) {
  const int bytes = argc == 3 && strcmp(argv[1], "--bytes") == 0;
  if (argc != 2 + bytes) {
    fprintf(stderr, "usage: list_limit [--bytes] FILE\n");
    return 2;
  }
  const int fd = open(argv[argc - 1], O_RDONLY);
  if (fd < 0) return 1;
  make_table(bytes);
  return bytes ? pass_bytes(fd) : pass_utf8(fd);
}
