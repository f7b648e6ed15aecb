#include "codecs/bytes/Shuffle.h"

namespace zelvo {

Bytes EncodeShuffle(ByteSpan source) {
  const std::size_t n = source.size();
  Bytes out(n);
  if (n == 0) return out;
  const std::uint8_t* b = source.data();
  std::uint8_t* o = out.data();
  o[0] = b[0];
  for (std::size_t i = 1; i < n; ++i) o[i] = static_cast<std::uint8_t>(b[i - 1] - b[i]);
  return out;
}

DecodeResult DecodeShuffle(ByteSpan payload) {
  const std::size_t n = payload.size();
  Bytes out(n);
  if (n == 0) return DecodeResult::Ok(std::move(out));
  const std::uint8_t* p = payload.data();
  std::uint8_t* o = out.data();
  std::uint8_t previous = p[0];
  o[0] = previous;
  for (std::size_t i = 1; i < n; ++i) {
    previous = static_cast<std::uint8_t>(previous - p[i]);
    o[i] = previous;
  }
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
