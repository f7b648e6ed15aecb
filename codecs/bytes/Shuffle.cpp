#include "codecs/bytes/Shuffle.h"

#include <algorithm>

#include "core/LargePages.h"

namespace zelvo {

namespace {

// Output is made a block at a time in a buffer that stays in the first-level
// cache and appended from there, so the result is written once and never
// zero-filled first.
constexpr std::size_t kStage = 8192;

void Append(Bytes& out, const std::uint8_t* stage, std::size_t length) { out.insert(out.end(), stage, stage + length); }

}  // namespace

Bytes EncodeShuffle(ByteSpan source) { return EncodeShuffle(source, 0); }

Bytes EncodeShuffle(ByteSpan source, std::size_t room) {
  const std::size_t n = source.size();
  Bytes out;
  ReserveLarge(out, room + n);
  out.resize(room);
  if (n == 0) return out;
  const std::uint8_t* b = source.data();
  alignas(64) std::uint8_t stage[kStage];
  stage[0] = b[0];
  std::size_t i = 1;
  std::size_t s = 1;
  while (i < n) {
    const std::size_t take = std::min(kStage - s, n - i);
    for (std::size_t k = 0; k < take; ++k) stage[s + k] = static_cast<std::uint8_t>(b[i + k - 1] - b[i + k]);
    Append(out, stage, s + take);
    i += take;
    s = 0;
  }
  if (n == 1) Append(out, stage, 1);
  return out;
}

DecodeResult DecodeShuffle(ByteSpan payload) {
  const std::size_t n = payload.size();
  Bytes out;
  ReserveLarge(out, n);
  const std::uint8_t* p = payload.data();
  alignas(64) std::uint8_t stage[kStage];
  std::uint8_t previous = n > 0 ? p[0] : 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t take = std::min(kStage, n - i);
    std::size_t k = 0;
    if (i == 0) stage[k++] = previous;
    for (; k < take; ++k) {
      previous = static_cast<std::uint8_t>(previous - p[i + k]);
      stage[k] = previous;
    }
    Append(out, stage, take);
    i += take;
  }
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
