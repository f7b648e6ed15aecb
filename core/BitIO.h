// Bit-stream writer and reader for values of 1 to 8 bits, least significant bit
// first: bit k of the stream is bit (k mod 8) of byte (k div 8); the last byte is
// filled with zero bits. Whole bytes move in groups of three, low byte first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelvo {

class BitIO {
 public:
  // Writing: appends the `totalBit` (1 ... 8) low bits of `value`.
  void Save(std::uint32_t value, std::uint8_t totalBit) {
    bitBuffer_ |= value << bitCount_;
    bitCount_ += totalBit;
    if (bitCount_ >= 24) {
      content_.push_back(static_cast<std::uint8_t>(bitBuffer_ & 0xFF));
      content_.push_back(static_cast<std::uint8_t>((bitBuffer_ >> 8) & 0xFF));
      content_.push_back(static_cast<std::uint8_t>((bitBuffer_ >> 16) & 0xFF));
      bitBuffer_ >>= 24;
      bitCount_ -= 24;
    }
  }

  // Ends the current byte (pending bits written, high fill bits 0) and returns a
  // copy of all bytes written. A later Save starts in a fresh byte.
  std::vector<std::uint8_t> Content();

  // Reading: makes the object a reader of a copy of `sourceBytes`, at bit 0.
  void SetContent(std::span<const std::uint8_t> sourceBytes);

  // The next `totalBit` (1 ... 8) bits. Past the end of the content it returns 0,
  // changes nothing and marks the stream exhausted ("ContentBytes is empty").
  std::uint8_t Load(std::uint8_t totalBit) {
    if (bitCount_ < totalBit && !Refill()) return 0;
    const auto result = static_cast<std::uint8_t>(bitBuffer_ & ((1u << totalBit) - 1));
    bitBuffer_ >>= totalBit;
    bitCount_ -= totalBit;
    return result;
  }

  // True once a Load needed more bytes than the content held.
  bool Exhausted() const { return exhausted_; }

 private:
  bool Refill();

  std::vector<std::uint8_t> content_;
  std::uint32_t bitBuffer_ = 0;
  std::uint32_t bitCount_ = 0;
  std::size_t readPos_ = 0;
  bool exhausted_ = false;
};

}  // namespace zelvo
