// Compress 64: the sub-codec of group compression for type byte 40. Values of a
// band of 64 (each value minus the base in 0 ... 63) are packed four to three
// bytes. Nothing but the packed values is stored: the driver keeps the base and
// the group length.
//
// Block layout: values a0 a1 a2 a3 (input order) form
//   X = a0 * 2^18 + a1 * 2^12 + a2 * 2^6 + a3,
// written as 3 bytes, least significant first (a0 is the top 6 bits of byte 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kCompress64Values = 4;  // values per block
inline constexpr std::size_t kCompress64Bytes = 3;   // bytes per block

// Packs values.size() / 4 whole blocks into out (3 bytes per block). Each value
// minus the base is taken modulo 64.
void Pack64Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out);
// Unpacks packed.size() / 3 whole blocks into out (4 values per block), adding
// the base modulo 256.
void Unpack64Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out);

// The packed values: length x 3/4. Returns empty when the length is not a
// multiple of 4.
Bytes EncodeCompress64(ByteSpan values, std::uint8_t base);
// The values: length x 4/3. Returns empty when the length is not a multiple of 3.
Bytes DecodeCompress64(ByteSpan packed, std::uint8_t base);

}  // namespace zelvo
