// Arbitrary terminal input: however it is split between reads, with quiet
// gaps shorter than the Esc wait, the keys must be the same; no byte may
// produce more than one key (the reader sizes the key queue on that); and
// nothing may be left waiting once enough quiet time has passed.
//
// Input layout: flags (bit 0: UTF-8), gap in ms (below the Esc wait), two
// bytes of split position, then the terminal's bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "key_decoder.h"

namespace {

using std::chrono::milliseconds;

void take(KeyQueue& queue, std::vector<Key>& keys) {
  check(queue.size() <= 1);
  while (const auto key = queue.pop()) keys.push_back(*key);
}

void check_timer(const KeyDecoder& decoder) {
  const auto left = decoder.time_left();
  if (left) check(*left > milliseconds{0} && *left <= KeyDecoder::kSequenceTimeout);
}

// `every`: a gap before every byte; otherwise only before byte `split`.
// The keys go to `keys`, which keeps its room from one input to the next.
void decode(bool utf8, const std::uint8_t* bytes, std::size_t size, milliseconds gap, std::size_t split, bool every,
            std::vector<Key>& keys) {
  KeyDecoder decoder(utf8);
  KeyQueue queue;
  keys.clear();
  for (std::size_t i = 0; i < size; ++i) {
    if (every || i == split) {
      decoder.elapse(gap, queue);
      take(queue, keys);
    }
    decoder.feed(bytes[i], queue);
    take(queue, keys);
    check_timer(decoder);
  }
  decoder.elapse(KeyDecoder::kSequenceTimeout, queue);
  take(queue, keys);
  check(!decoder.time_left());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const bool utf8 = data[0] & 1;
  const milliseconds gap{data[1] % KeyDecoder::kEscTimeout.count()};
  const std::size_t split = data[2] | std::size_t{data[3]} << 8;
  const std::uint8_t* bytes = data + 4;
  const std::size_t n = size - 4;

  static std::vector<Key> whole, other;
  decode(utf8, bytes, n, gap, n, false, whole);
  decode(utf8, bytes, n, gap, n == 0 ? 0 : split % n, false, other);
  check(other == whole);
  decode(utf8, bytes, n, gap, 0, true, other);
  check(other == whole);
  return 0;
}
