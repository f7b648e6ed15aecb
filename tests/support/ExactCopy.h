// A copy of some bytes in a heap block of exactly their length, for handing a
// decoder untrusted input: the sanitizer build reports a read of even one byte
// past the end, which a vector's spare capacity or an extra byte would hide.
// An empty copy still has a block of its own (of no bytes), so a read of an
// empty input is reported too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/CodecTypes.h"

namespace zelvo::testing {

class ExactCopy {
 public:
  explicit ExactCopy(ByteSpan bytes)
      : size_(bytes.size()), data_(std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size())) {
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }

  ByteSpan Span() const { return {data_.get(), size_}; }
  operator ByteSpan() const { return Span(); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

}  // namespace zelvo::testing
