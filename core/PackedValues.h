// Packed value store: non-negative integers written as escape-coded fields of
// growing width into a bit stream, least significant bit first (the bit order of
// BitIO), and read back.
//
//   level  0  1  2   3   4   5   6
//   width  2  4  8  12  16  20  24 bits; escape L = 2^width - 1
//
// A number writes, level after level, either the rest of its value (when below L)
// or the escape L, which is subtracted before the next level; the value is the sum
// of its fields. 0 ... 2 take 2 bits, 17,895,692 (kPackedValueMax) takes 86 bits. The
// last byte of a stream is filled with zero bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvo {

inline constexpr std::int32_t kPackedValueMax = 17'895'692;

class PackedValues {
 public:
  // Writing: appends the packed value. A value above kPackedValueMax has no packed
  // form: the seven escape fields are written as the format does, and the call
  // returns false. A negative value writes nothing and returns false.
  bool Append(std::int32_t value);

  // Ends the stream (pending bits written, the rest of the last byte 0) and
  // returns a copy of exactly the bytes written.
  std::vector<std::uint8_t> Finish();

  // Reading: makes the object a reader of a copy of `sourceBytes`, at bit 0.
  void StartReading(std::span<const std::uint8_t> sourceBytes);

  // The next packed value. A refill that finds some but not all of its bytes reads
  // the missing ones as 0; one that finds none reads the field as 0 without changing
  // the state and marks the reader exhausted ("ContentBytes is empty").
  std::int32_t Read();

  // True once a Read needed bytes that the content no longer held.
  bool Exhausted() const { return exhausted_; }

  static constexpr std::array<std::uint32_t, 7> kWidth = {2, 4, 8, 12, 16, 20, 24};
  static constexpr std::array<std::uint32_t, 7> kEscape = {3, 15, 255, 4'095, 65'535, 1'048'575, 16'777'215};

 private:
  void WriteField(std::uint32_t value, std::uint32_t width);
  void Emit(std::uint32_t byteCount);
  std::uint32_t ReadField(std::uint32_t width);

  // Pending bits, oldest at bit 0. The field rules keep it below 32 bits: a
  // writer emits whole bytes before a field would reach bit 32, and a reader's
  // widths grow within a number, so a refill never lands above bit 31.
  std::vector<std::uint8_t> content_;
  std::uint32_t bitBuffer_ = 0;
  std::uint32_t bitCount_ = 0;
  std::size_t readPos_ = 0;
  bool exhausted_ = false;
};

}  // namespace zelvo
