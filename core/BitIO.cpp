/*
 * Flushes the partly filled bit buffer when writing ends and refills it, up to three bytes at a
 * time, when a Load runs short.
 */
#include "core/BitIO.h"

namespace zelvo {

std::vector<std::uint8_t> BitIO::Content() {
  if (bitCount_ > 0) {
    // Save empties the buffer at 24 bits, so at most 23 are pending while writing; 9 bits take 2
    // bytes.
    const std::uint32_t bytes = bitCount_ <= 8 ? 1 : (bitCount_ <= 16 ? 2 : 3);
    for (std::uint32_t i = 0; i < bytes; ++i) content_.push_back(static_cast<std::uint8_t>((bitBuffer_ >> (8 * i)) & 0xFF));
    bitCount_ = 0;
    bitBuffer_ = 0;
  }
  return content_;
}

void BitIO::SetContent(std::span<const std::uint8_t> sourceBytes) {
  content_.assign(sourceBytes.begin(), sourceBytes.end());
  bitBuffer_ = 0;
  bitCount_ = 0;
  readPos_ = 0;
  exhausted_ = false;
}

bool BitIO::Refill() {
  const std::size_t left = content_.size() - readPos_;
  if (left == 0) {
    exhausted_ = true;
    return false;
  }
  const std::size_t take = left >= 3 ? 3 : left;
  std::uint32_t fresh = 0;
  for (std::size_t i = 0; i < take; ++i) fresh |= static_cast<std::uint32_t>(content_[readPos_ + i]) << (8 * i);
  // Load asks for at most 8 bits, so at most 7 remain here, and 7 + 24 fit in 32.
  bitBuffer_ |= fresh << bitCount_;
  readPos_ += take;
  bitCount_ += static_cast<std::uint32_t>(8 * take);
  return true;
}

}  // namespace zelvo
