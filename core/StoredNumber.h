// Stored numbers: non-negative counts written in 1, 3 or 5 bytes.
//
//   0 ... 254              1 byte   v
//   255 ... 65,789         3 bytes  FF, (v - 255) as 16 bits, low byte first
//   65,790 ... 16,842,750  5 bytes  FF FF, (v - 65,535) as 24 bits, low byte first
//
// A reader takes the length from the first two bytes: not FF -> 1; FF and not
// FF -> 3; FF FF -> 5.
//
// The three-byte form of 510 + 256k (k = 0 ... 254) begins FF FF and would be
// read as a five-byte form. Such a value is written as FF FF k 00 00 instead: a
// five-byte form whose 24-bit field is below 255, which the plain rule never
// writes, and which is read back as 510 + 256 x field. Every other value keeps
// exactly the bytes of the table above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvo {

inline constexpr std::int32_t kStoredNumberMax = 16'842'750;

// The bytes of the stored number of `value` (0 ... kStoredNumberMax).
std::vector<std::uint8_t> StoredNumberBytes(std::int32_t value);

// Appends the stored number of `value` to `out` without a temporary sequence.
void AppendStoredNumber(std::vector<std::uint8_t>& out, std::int32_t value);

// Length in bytes of the stored number whose first two bytes are given.
inline std::size_t StoredNumberLength(std::uint8_t first, std::uint8_t second) {
  if (first != 0xFF) return 1;
  return second != 0xFF ? 3 : 5;
}

// The value of the stored number at element 0 of `bytes`, which must hold the
// whole stored number (1, 3 or 5 bytes by the length rule); later bytes are ignored.
std::int32_t ReadStoredNumber(std::span<const std::uint8_t> bytes);

// Bounds-checked reading from a count stream: reads the stored number at `pos`,
// advances `pos` past it and returns true, or returns false (pos unchanged) when
// the stream ends inside it.
bool ReadStoredNumberAt(std::span<const std::uint8_t> stream, std::size_t& pos, std::int32_t& value);

}  // namespace zelvo
