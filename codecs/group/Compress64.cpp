/*
 * Packs four 6-bit differences from a base into three bytes through one 24-bit number; the Encode
 * and Decode wrappers refuse partial blocks before sizing the output and running the block loops.
 */
#include "codecs/group/Compress64.h"

namespace zelvo {

// Values after the last whole block are skipped here, and out must have room for three bytes per
// block.
void Pack64Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = values.size() / kCompress64Values;
  const std::uint8_t* in = values.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress64Values, dst += kCompress64Bytes) {
    // With base 10, the values 11, 12, 13, 14 become 1, 2, 3, 4 and x is 0x0420C4, written as C4
    // 20 04.
    const std::uint32_t x = (static_cast<std::uint32_t>((in[0] - base) & 63) << 18) |
                            (static_cast<std::uint32_t>((in[1] - base) & 63) << 12) |
                            (static_cast<std::uint32_t>((in[2] - base) & 63) << 6) |
                            static_cast<std::uint32_t>((in[3] - base) & 63);
    dst[0] = static_cast<std::uint8_t>(x & 0xFF);
    dst[1] = static_cast<std::uint8_t>((x >> 8) & 0xFF);
    dst[2] = static_cast<std::uint8_t>(x >> 16);
  }
}

void Unpack64Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = packed.size() / kCompress64Bytes;
  const std::uint8_t* in = packed.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress64Bytes, dst += kCompress64Values) {
    const std::uint32_t x = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                            (static_cast<std::uint32_t>(in[2]) << 16);
    // No mask is needed: x has at most 24 bits, so the shift leaves 0 to 63. For 0x0420C4 it
    // leaves 1, and base 10 restores 11.
    dst[0] = static_cast<std::uint8_t>((x >> 18) + base);
    dst[1] = static_cast<std::uint8_t>(((x >> 12) & 63) + base);
    dst[2] = static_cast<std::uint8_t>(((x >> 6) & 63) + base);
    dst[3] = static_cast<std::uint8_t>((x & 63) + base);
  }
}

Bytes EncodeCompress64(ByteSpan values, std::uint8_t base) {
  if (values.size() % kCompress64Values != 0) return {};
  Bytes out(values.size() / kCompress64Values * kCompress64Bytes);
  Pack64Blocks(values, base, out);
  return out;
}

Bytes DecodeCompress64(ByteSpan packed, std::uint8_t base) {
  if (packed.size() % kCompress64Bytes != 0) return {};
  Bytes out(packed.size() / kCompress64Bytes * kCompress64Values);
  Unpack64Blocks(packed, base, out);
  return out;
}

}  // namespace zelvo
