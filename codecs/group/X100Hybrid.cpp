#include "codecs/group/X100Hybrid.h"

namespace zelvo {

namespace {

constexpr unsigned kChunkBitsCounted = 23;  // the count is lowered by 23 ...
constexpr unsigned kChunkBitsTaken = 24;    // ... while 24 bits leave the accumulator

// Runs the chunking over the values and hands each 24-bit chunk to `emit`. The
// accumulator never holds more than 29 bits (the count, which is at least the
// number of bits held, is below 23 before a code of at most 7 bits is added), so
// unsigned arithmetic gives the same chunks as a signed 32-bit accumulator.
template <typename Emit>
void RunChunks(ByteSpan values, std::uint8_t base, Emit&& emit) {
  std::uint32_t accumulator = 0;
  unsigned count = 0;
  for (const std::uint8_t v : values) {
    const auto c = static_cast<std::uint8_t>(v - base);
    const unsigned width = X100HybridCodeWidth(c);
    accumulator = (accumulator << width) | (c & ((1u << width) - 1));
    count += width;
    if (count >= kChunkBitsCounted) {
      emit(accumulator & 0xFFFFFFu);
      accumulator >>= kChunkBitsTaken;
      count -= kChunkBitsCounted;
    }
  }
}

}  // namespace

std::size_t X100HybridPackedLength(ByteSpan values, std::uint8_t base) {
  std::size_t chunks = 0;
  RunChunks(values, base, [&](std::uint32_t) { ++chunks; });
  return chunks * 3;
}

void PackX100Hybrid(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out) {
  std::uint8_t* dst = out.data();
  RunChunks(values, base, [&](std::uint32_t chunk) {
    dst[0] = static_cast<std::uint8_t>(chunk & 0xFF);
    dst[1] = static_cast<std::uint8_t>((chunk >> 8) & 0xFF);
    dst[2] = static_cast<std::uint8_t>(chunk >> 16);
    dst += 3;
  });
}

Bytes EncodeX100Hybrid(ByteSpan values, std::uint8_t base) {
  Bytes out(X100HybridPackedLength(values, base));
  PackX100Hybrid(values, base, out);
  return out;
}

}  // namespace zelvo
