/*
 * Packs eight 7-bit differences from a base into seven bytes through one 56-bit number, and
 * reverses it by adding the base back.
 */
#include "codecs/group/Compress128.h"

namespace zelvo {

void Pack128Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = values.size() / kCompress128Values;
  const std::uint8_t* in = values.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress128Values, dst += kCompress128Bytes) {
    std::uint64_t x = 0;
    // The first value is shifted up seven times and ends in bits 49 to 55. The mask also handles
    // wrapping: value 10 with base 200 gives 66, and unpacking turns 66 + 200 = 266 back into 10.
    for (std::size_t i = 0; i < kCompress128Values; ++i)
      x = (x << 7) | static_cast<std::uint64_t>((in[i] - base) & 127);
    for (std::size_t i = 0; i < kCompress128Bytes; ++i) dst[i] = static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF);
  }
}

// Any seven bytes form a valid block, so unlike the base-100 unpacker this one has no failure to
// report.
void Unpack128Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = packed.size() / kCompress128Bytes;
  const std::uint8_t* in = packed.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress128Bytes, dst += kCompress128Values) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < kCompress128Bytes; ++i) x |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    // The shift runs from 49 for the first value down to 0 for the last, restoring input order.
    for (std::size_t i = 0; i < kCompress128Values; ++i)
      dst[i] = static_cast<std::uint8_t>(((x >> (7 * (7 - i))) & 127) + base);
  }
}

Bytes EncodeCompress128(ByteSpan values, std::uint8_t base) {
  if (values.size() % kCompress128Values != 0) return {};
  Bytes out(values.size() / kCompress128Values * kCompress128Bytes);
  Pack128Blocks(values, base, out);
  return out;
}

Bytes DecodeCompress128(ByteSpan packed, std::uint8_t base) {
  if (packed.size() % kCompress128Bytes != 0) return {};
  Bytes out(packed.size() / kCompress128Bytes * kCompress128Values);
  Unpack128Blocks(packed, base, out);
  return out;
}

}  // namespace zelvo
