// Compress 100: the sub-codec of group compression for type byte 41. Six values
// of a band of 100 (each value minus the base in 0 ... 99) are the digits of a
// base-100 number below 10^12 < 2^40, stored in five bytes.
//
// Block layout: digits d0 ... d5 (input order) form
//   X = d0 * 100^5 + d1 * 100^4 + d2 * 100^3 + d3 * 100^2 + d4 * 100 + d5,
// written as 5 bytes, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kCompress100Values = 6;
inline constexpr std::size_t kCompress100Bytes = 5;
inline constexpr std::uint64_t kCompress100Limit = 1'000'000'000'000ULL;  // 100^6

// Packs values.size() / 6 whole blocks into out. A value minus the base above 99
// has no defined block (the driver never passes one).
void Pack100Blocks(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out);
// Unpacks packed.size() / 5 whole blocks into out, adding the base modulo 256.
// Returns false, with out partly written, at the first block whose number is
// 10^12 or more: such a block has no six-digit reading.
bool Unpack100Blocks(ByteSpan packed, std::uint8_t base, std::span<std::uint8_t> out);

// The packed values: length x 5/6. Returns empty when the length is not a
// multiple of 6.
Bytes EncodeCompress100(ByteSpan values, std::uint8_t base);
// The values: length x 6/5. Returns empty when the length is not a multiple of 5
// or a block holds 10^12 or more.
Bytes DecodeCompress100(ByteSpan packed, std::uint8_t base);

}  // namespace zelvo
