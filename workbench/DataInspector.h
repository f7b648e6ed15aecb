// The values of the bytes at one offset, as a hex editor's data inspector shows
// them: signed and unsigned integers of 8, 16, 32 and 64 bits and IEEE floats of
// 16, 32 and 64 bits, each read in both byte orders, and where the offset falls
// in a file of fixed-length records. A value needs all of its bytes: near the
// end of the buffer the wider ones are absent, never read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

enum class ByteOrder { Little, Big };

// The `width` bytes (1..8) at `offset` as an unsigned number in `order`, or
// nothing when fewer than `width` bytes are there.
std::optional<std::uint64_t> ReadUnsigned(ByteSpan bytes, std::size_t offset, std::size_t width, ByteOrder order);

// An IEEE 754 half-precision value (1 sign, 5 exponent, 10 fraction bits),
// subnormals, infinities and NaN included.
double HalfToDouble(std::uint16_t bits);

// One line of the inspector: a type's name and its value in each byte order
// (empty where the bytes are not there; the 8-bit types read the same in both).
struct InspectorLine {
  std::string type;  // "int8", "uint16", "float32", ...
  std::string little;
  std::string big;
};

// The lines for int8, uint8, int16, uint16, int32, uint32, int64, uint64,
// float16, float32 and float64, in that order. Integers in decimal without
// grouping (so that a value can be pasted), floats with the shortest text that
// reads back to the same value.
std::vector<InspectorLine> InspectAt(ByteSpan bytes, std::size_t offset);

// Where `offset` stands in records of `recordLength` bytes after a header of
// `headerLength` bytes: record 0 starts at the header's end. Nothing inside
// the header or for a length of 0.
struct RecordPlace {
  std::size_t record = 0;
  std::size_t field = 0;  // byte within the record
};
std::optional<RecordPlace> RecordPlaceOf(std::size_t offset, std::size_t recordLength, std::size_t headerLength = 0);

// The value of the `width`-byte element (1, 2, 4 or 8) that holds `offset`,
// elements counted from `headerLength`, read in `order` as an unsigned number;
// nothing in the header or where the element runs past the end.
struct ElementValue {
  std::size_t start = 0;  // offset of the element's first byte
  std::uint64_t value = 0;
};
std::optional<ElementValue> ElementAt(ByteSpan bytes, std::size_t offset, std::size_t width, ByteOrder order,
                                      std::size_t headerLength = 0);

}  // namespace zelvo
