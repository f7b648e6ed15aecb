// X100 Hybrid: an experimental sub-codec of group compression for type byte 42
// (band of 100, unit 6, as Compress 100). There is no decoder: the codes below
// are not prefix-free and the chunking drops bits, so its output cannot be read
// back; the method stays disabled and outside automatic decoding.
//
// Code of a value c (value minus the base): 6 bits when (c mod 64) > 35 and bit 6
// of c is clear (36 ... 63 of 0 ... 99), else 7 bits; the value itself, most
// significant bit first, shifted into an accumulator.
//
// Chunking: a bit count starts at 0 and grows by each code's width; whenever it
// reaches 23 or more, the accumulator's low 24 bits are written as 3 bytes, least
// significant first, the accumulator is shifted right by 24 and the count is
// lowered by 23. Bits left after the last value are not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CodecTypes.h"

namespace zelvo {

// Width in bits (6 or 7) of the code of value c.
constexpr unsigned X100HybridCodeWidth(std::uint8_t c) { return ((c & 63) > 35 && (c & 64) == 0) ? 6 : 7; }

// Length in bytes (a multiple of 3) of EncodeX100Hybrid(values, base).
std::size_t X100HybridPackedLength(ByteSpan values, std::uint8_t base);
// Writes EncodeX100Hybrid(values, base) into out, which holds exactly
// X100HybridPackedLength(values, base) bytes.
void PackX100Hybrid(ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out);

// The packed codes of all values (the driver passes a multiple of 6).
Bytes EncodeX100Hybrid(ByteSpan values, std::uint8_t base);

}  // namespace zelvo
