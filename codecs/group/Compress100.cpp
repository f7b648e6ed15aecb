/*
 * Packs six values into five bytes by treating them as base-100 digits of one number, and unpacks
 * them again. The Encode and Decode functions check the length and size the output, then hand over
 * to the block loops. Those loops don't check the size of out themselves.
 */
#include "codecs/group/Compress100.h"

namespace zelvo {

namespace {

// Three base-100 digits of a number below 10^6.
inline void SplitSixDecimalDigits(std::uint32_t v, std::uint8_t base, std::uint8_t* dst) {
  // 123456 splits into 12, 34 and 56, each then raised by the base.
  dst[0] = static_cast<std::uint8_t>(v / 10'000 + base);
  dst[1] = static_cast<std::uint8_t>(v / 100 % 100 + base);
  dst[2] = static_cast<std::uint8_t>(v % 100 + base);
}

}  // namespace

void Pack100Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = values.size() / kCompress100Values;
  const std::uint8_t* in = values.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress100Values, dst += kCompress100Bytes) {
    // Two independent halves of three digits each: X = high * 10^6 + low.
    const auto digit = [&](std::size_t i) {
      // The cast wraps the difference modulo 256, so a value just below the base becomes a digit
      // near 255, not a negative number.
      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i] - base));
    };
    const std::uint32_t high = (digit(0) * 100 + digit(1)) * 100 + digit(2);
    const std::uint32_t low = (digit(3) * 100 + digit(4)) * 100 + digit(5);
    const std::uint64_t x = static_cast<std::uint64_t>(high) * 1'000'000 + low;
    for (std::size_t i = 0; i < kCompress100Bytes; ++i) dst[i] = static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF);
  }
}

bool Unpack100Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out) {
  const std::size_t blocks = packed.size() / kCompress100Bytes;
  const std::uint8_t* in = packed.data();
  std::uint8_t* dst = out.data();
  for (std::size_t b = 0; b < blocks; ++b, in += kCompress100Bytes, dst += kCompress100Values) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < kCompress100Bytes; ++i) x |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    // Five bytes can hold up to 1,099,511,627,775. Without this test the upper half could reach
    // 1,099,511, whose first digit would be 109.
    if (x >= kCompress100Limit) return false;
    SplitSixDecimalDigits(static_cast<std::uint32_t>(x / 1'000'000), base, dst);
    SplitSixDecimalDigits(static_cast<std::uint32_t>(x % 1'000'000), base, dst + 3);
  }
  return true;
}

Bytes EncodeCompress100(ByteSpan values, std::uint8_t base) {
  // Empty input also gives an empty result, so the caller can't tell it from a refused length by
  // the result alone.
  if (values.size() % kCompress100Values != 0) return {};
  Bytes out(values.size() / kCompress100Values * kCompress100Bytes);
  Pack100Blocks(values, base, out);
  return out;
}

Bytes DecodeCompress100(ByteSpan packed, std::uint8_t base) {
  if (packed.size() % kCompress100Bytes != 0) return {};
  Bytes out(packed.size() / kCompress100Bytes * kCompress100Values);
  // Blocks unpacked before the bad one are dropped with out.
  if (!Unpack100Blocks(packed, base, out)) return {};
  return out;
}

}  // namespace zelvo
