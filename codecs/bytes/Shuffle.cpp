#include "codecs/bytes/Shuffle.h"

#include <algorithm>

#include "codecs/bytes/ShuffleParts.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

// Output is made a block at a time in a buffer that stays in the first-level
// cache and appended from there, so the result is written once and never
// zero-filled first.
constexpr std::size_t kStage = 8192;

void Append(Bytes& out, const std::uint8_t* stage, std::size_t length) { out.insert(out.end(), stage, stage + length); }

// Payload bytes [i, i + take) of the input `b` (i >= 1) at `to`.
inline void EncodeRun(const std::uint8_t* b, std::size_t i, std::size_t take, std::uint8_t* to) {
  for (std::size_t k = 0; k < take; ++k) to[k] = static_cast<std::uint8_t>(b[i + k - 1] - b[i + k]);
}

// Decoded bytes of the payload `p` [0, take) at `to`, after the byte `previous`;
// returns the last byte written.
inline std::uint8_t DecodeRun(const std::uint8_t* p, std::size_t take, std::uint8_t previous, std::uint8_t* to) {
  std::size_t k = 0;
#if ZELVO_X86_INTRINSICS
  k = shuffle::X86DecodeRun(p, take, previous, to);
  if (k > 0) previous = to[k - 1];
#endif
  for (; k < take; ++k) {
    previous = static_cast<std::uint8_t>(previous - p[k]);
    to[k] = previous;
  }
  return previous;
}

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
    EncodeRun(b, i, take, stage + s);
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
    const std::size_t k = i == 0 ? 1 : 0;
    if (k == 1) stage[0] = previous;
    previous = DecodeRun(p + i + k, take - k, previous, stage + k);
    Append(out, stage, take);
    i += take;
  }
  return DecodeResult::Ok(std::move(out));
}

void EncodeShuffleInto(ByteSpan source, std::size_t room, ByteSink& out) {
  const std::size_t n = source.size();
  std::uint8_t* to = out.Resize(room + n) + room;
  if (n == 0) return;
  to[0] = source[0];
  EncodeRun(source.data(), 1, n - 1, to + 1);
}

DecodeResult DecodeShuffleInto(ByteSpan payload, ByteSink& out) {
  const std::size_t n = payload.size();
  std::uint8_t* to = out.Resize(n);
  if (n == 0) return DecodeResult::Ok({});
  to[0] = payload[0];
  DecodeRun(payload.data() + 1, n - 1, payload[0], to + 1);
  return DecodeResult::Ok({});
}

}  // namespace zelvo
