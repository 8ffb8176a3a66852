/* The floor for --add of words from standard input: read it all, convert
   each UTF-8 line to PC bytes ending in CR LF (refusing what has no PC
   character), append the lot to FILE in one write, then fdatasync.

     add_limit FILE < WORDS */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "cp437_glyphs.h"

enum { kRead = 128 * 1024, kHighestGlyph = 0x2600 };

/* The PC byte of each glyph of the upper half; 0 where there is none. */
static unsigned char upper[kHighestGlyph];

static unsigned char* read_all(size_t* size) {
  size_t room = kRead, held = 0;
  unsigned char* bytes = malloc(room);
  ssize_t got;
  while (bytes && (got = read(0, bytes + held, room - held)) > 0) {
    held += (size_t)got;
    if (held == room) bytes = realloc(bytes, room *= 2);
  }
  *size = held;
  return bytes;
}

/* The PC bytes of `text`, or NULL when a character has none. */
static unsigned char* convert(const unsigned char* text, size_t size, size_t* length) {
  unsigned char* pc = malloc(2 * size + 2);
  unsigned char* to = pc;
  const unsigned char* end = text + size;
  for (const unsigned char* p = text; p < end;) {
    unsigned ch = *p++;
    if (ch == '\n') {
      *to++ = '\r';
      *to++ = '\n';
      continue;
    }
    if (ch >= 0xE0 && end - p >= 2) {
      ch = (ch & 0x0F) << 12 | (unsigned)(p[0] & 0x3F) << 6 | (p[1] & 0x3F);
      p += 2;
    } else if (ch >= 0xC0 && end - p >= 1) {
      ch = (ch & 0x1F) << 6 | (p[0] & 0x3F);
      p += 1;
    } else if (ch < 32 || ch >= 127) {
      return NULL;
    }
    if (ch >= 0x80) {
      if (ch >= kHighestGlyph || upper[ch] == 0) return NULL;
      ch = upper[ch];
    }
    *to++ = (unsigned char)ch;
  }
  *length = (size_t)(to - pc);
  return pc;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: add_limit FILE < WORDS\n");
    return 2;
  }
  for (int b = 128; b < 256; ++b) upper[kGlyphs[b]] = (unsigned char)b;
  size_t size = 0, length = 0;
  const unsigned char* text = read_all(&size);
  const unsigned char* pc = text ? convert(text, size, &length) : NULL;
  if (!pc) return 1;
  const int fd = open(argv[1], O_WRONLY | O_APPEND);
  if (fd < 0 || write(fd, pc, length) != (ssize_t)length || fdatasync(fd) != 0 || close(fd) != 0) return 1;
  return 0;
}
