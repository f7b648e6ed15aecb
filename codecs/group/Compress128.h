// Compress 128: the sub-codec of group compression for type byte 43. Values of a
// band of 128 (each value minus the base in 0 ... 127) are packed eight to seven
// bytes.
//
// Block layout: values a0 ... a7 (input order) form
//   X = a0 * 128^7 + a1 * 128^6 + ... + a6 * 128 + a7   (56 bits),
// written as 7 bytes, least significant first (a7 is the low 7 bits of byte 0,
// a0 the top 7 bits of byte 6).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kCompress128Values = 8;
inline constexpr std::size_t kCompress128Bytes = 7;

// Packs values.size() / 8 whole blocks into out. Each value minus the base is
// taken modulo 128.
void Pack128Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out);
// Unpacks packed.size() / 7 whole blocks into out, adding the base modulo 256.
void Unpack128Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out);

// The packed values: length x 7/8. Returns empty when the length is not a
// multiple of 8.
Bytes EncodeCompress128(ByteSpan values, std::uint8_t base);
// The values: length x 8/7. Returns empty when the length is not a multiple of 7.
Bytes DecodeCompress128(ByteSpan packed, std::uint8_t base);

}  // namespace zelvo
