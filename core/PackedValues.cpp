#include "core/PackedValues.h"

namespace zelvo {

void PackedValues::Emit(std::uint32_t byteCount) {
  // Only called with at least 8 * byteCount bits pending (see WriteField).
  for (std::uint32_t i = 0; i < byteCount; ++i) {
    content_.push_back(static_cast<std::uint8_t>(bitBuffer_ & 0xFF));
    bitBuffer_ >>= 8;
  }
  bitCount_ -= 8 * byteCount;
}

void PackedValues::WriteField(std::uint32_t value, std::uint32_t width) {
  // Before a field fewer than 24 bits are pending; making room first keeps the
  // field inside the 32-bit buffer. bitCount_ + width >= 32 implies bitCount_ >= 8.
  if (bitCount_ + width >= 32) Emit(bitCount_ >= 16 ? 2 : 1);
  bitBuffer_ |= value << bitCount_;
  bitCount_ += width;
  if (bitCount_ >= 24) Emit(3);
}

bool PackedValues::Append(std::int32_t value) {
  if (value < 0) return false;
  auto rest = static_cast<std::uint32_t>(value);
  for (std::size_t level = 0; level < kWidth.size(); ++level) {
    if (rest < kEscape[level]) {
      WriteField(rest, kWidth[level]);
      return true;
    }
    WriteField(kEscape[level], kWidth[level]);
    rest -= kEscape[level];
  }
  return false;  // every level escaped: the value is beyond kPackedValueMax
}

std::vector<std::uint8_t> PackedValues::Finish() {
  if (bitCount_ > 0) {
    const std::uint32_t bytes = (bitCount_ + 7) / 8;
    for (std::uint32_t i = 0; i < bytes; ++i)
      content_.push_back(static_cast<std::uint8_t>((bitBuffer_ >> (8 * i)) & 0xFF));
    bitCount_ = 0;
    bitBuffer_ = 0;
  }
  return content_;
}

void PackedValues::StartReading(std::span<const std::uint8_t> sourceBytes) {
  content_.assign(sourceBytes.begin(), sourceBytes.end());
  bitBuffer_ = 0;
  bitCount_ = 0;
  readPos_ = 0;
  exhausted_ = false;
}

std::uint32_t PackedValues::ReadField(std::uint32_t width) {
  if (width > bitCount_) {
    if (readPos_ >= content_.size()) {
      exhausted_ = true;
      return 0;
    }
    // Three bytes when fewer than 8 bits are pending, else two; bytes past the end
    // of the content read as 0.
    const std::size_t take = bitCount_ < 8 ? 3 : 2;
    const std::size_t left = content_.size() - readPos_;
    std::uint32_t fresh = 0;
    for (std::size_t i = 0; i < take && i < left; ++i)
      fresh |= static_cast<std::uint32_t>(content_[readPos_ + i]) << (8 * i);
    bitBuffer_ |= fresh << bitCount_;
    readPos_ += take < left ? take : left;
    bitCount_ += static_cast<std::uint32_t>(8 * take);
  }
  const std::uint32_t result = bitBuffer_ & ((1u << width) - 1);
  bitBuffer_ >>= width;
  bitCount_ -= width;
  return result;
}

std::int32_t PackedValues::Read() {
  std::uint32_t sum = 0;
  for (std::size_t level = 0; level < kWidth.size(); ++level) {
    const std::uint32_t field = ReadField(kWidth[level]);
    sum += field;
    if (field != kEscape[level]) break;
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace zelvo
