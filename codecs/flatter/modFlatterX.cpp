#include "codecs/flatter/modFlatterX.h"

#include <algorithm>
#include <cstring>

namespace zelvo {

namespace {

unsigned ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x0D ? 200u : 128u; }

// Index of the first byte at or above x in [from, n), or n.
inline std::size_t NextHigh(const std::uint8_t* in, std::size_t from, std::size_t n, unsigned x) {
  while (from < n && in[from] < x) ++from;
  return from;
}
// Index of the first byte below x in [from, n), or n.
inline std::size_t NextLow(const std::uint8_t* in, std::size_t from, std::size_t n, unsigned x) {
  while (from < n && in[from] >= x) ++from;
  return from;
}

}  // namespace

Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag) {
  const unsigned x = ThresholdOf(tag);
  const std::size_t maxChunk = 256 - x;
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // High and low bytes alternating is the worst case: one length byte per two input bytes.
  Bytes payload(n + n / 2 + 1);
  std::uint8_t* out = payload.data();
  std::size_t o = 0;
  std::size_t p = 0;
  while (p < n) {
    const std::size_t runStart = NextHigh(in, p, n, x);
    std::memcpy(out + o, in + p, runStart - p);  // literal stretch
    o += runStart - p;
    const std::size_t runEnd = NextLow(in, runStart, n, x);
    for (std::size_t c = runStart; c < runEnd;) {
      const std::size_t len = std::min(runEnd - c, maxChunk);
      out[o++] = static_cast<std::uint8_t>(x - 1 + len);                                            // length byte A + L
      for (std::size_t j = 0; j < len; ++j) out[o + j] = static_cast<std::uint8_t>(in[c + j] - x);  // data byte - X
      o += len;
      c += len;
    }
    p = runEnd;
  }
  payload.resize(o);
  return payload;
}

DecodeResult DecodeFlatterX(ByteSpan payload, FormatType tag) {
  const unsigned x = ThresholdOf(tag);
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // Every payload byte gives at most one output byte.
  Bytes outBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  while (q < t) {
    const std::size_t lengthPos = NextHigh(p, q, t, x);
    std::memcpy(out + o, p + q, lengthPos - q);  // literal stretch
    o += lengthPos - q;
    q = lengthPos;
    if (q == t) break;
    const std::size_t len = p[q] - (x - 1);  // length byte A + L
    ++q;
    if (len > t - q) return DecodeResult::Bad("a chunk runs past the end of the payload");
    for (std::size_t j = 0; j < len; ++j) out[o + j] = static_cast<std::uint8_t>(p[q + j] + x);  // data byte + X
    o += len;
    q += len;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
