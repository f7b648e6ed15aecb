#include "core/ByteSink.h"

#include <cstring>

#include "core/LargePages.h"

namespace zelvo {

void ByteSink::Take(Bytes&& bytes) {
  std::uint8_t* to = Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
  Bytes().swap(bytes);
}

std::uint8_t* VectorSink::Resize(std::size_t n) {
  if (bytes_.capacity() == 0) {
    ReserveLarge(bytes_, n);
  } else if (n > bytes_.capacity()) {
    // Exactly the room asked for: resize alone may round it up to twice the old.
    bytes_.reserve(n);
  }
  const bool shrinking = n < bytes_.size();
  bytes_.resize(n);
  if (shrinking && bytes_.capacity() - n > n / 8) bytes_.shrink_to_fit();
  return bytes_.data();
}

}  // namespace zelvo
