/*
 * Respells a name into the caller's buffer without a terminating zero, so the returned length
 * alone marks its end.
 */
#include "file_name.h"

#include <cstdint>
#include <cstring>

#include "cp437.h"
#include "utf8.h"

std::size_t file_system_name(std::string_view name, bool utf8, std::span<char> out) {
  if (!utf8) {
    std::memcpy(out.data(), name.data(), name.size());
    return name.size();
  }
  std::size_t length = 0;
  for (const char c : name) {
    // Where char is signed, bytes above 127 would otherwise pass as ASCII.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 128) {
      out[length++] = c;
    } else {
      length += encode_utf8(cp437_to_unicode(byte), out.data() + length);
    }
  }
  return length;
}
