// Storage as a caller other than the programs gives it: room a Resize adds
// holds 0xA5 rather than zeros, so that a codec which leaves a byte of its
// output unwritten (counting on zero-filled room) gives other bytes here than
// through a VectorSink. `failFrom` makes every Resize to that length or more
// throw std::bad_alloc, as a sink whose memory runs out does.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

#include "core/ByteSink.h"

namespace zelvo::testing {

class DirtySink final : public ByteSink {
 public:
  std::uint8_t* Resize(std::size_t n) override {
    if (n >= failFrom) throw std::bad_alloc();
    ++resizes;
    bytes.resize(n, 0xA5);
    return bytes.data();
  }
  std::uint8_t* Data() override { return bytes.data(); }
  std::size_t Size() const override { return bytes.size(); }

  Bytes bytes;
  int resizes = 0;
  std::size_t failFrom = std::numeric_limits<std::size_t>::max();
};

}  // namespace zelvo::testing
