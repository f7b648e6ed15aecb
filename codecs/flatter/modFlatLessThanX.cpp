#include "codecs/flatter/modFlatLessThanX.h"

#include <algorithm>
#include <cstring>

namespace zelvo {

namespace {

struct Threshold {
  unsigned x;     // bytes at or above it are high
  std::size_t k;  // further bytes covered by one flag
};

Threshold ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x14 ? Threshold{192, 3} : Threshold{128, 7}; }

// Index of the first byte at or above x in [from, n), or n.
inline std::size_t NextHigh(const std::uint8_t* in, std::size_t from, std::size_t n, unsigned x) {
  while (from < n && in[from] < x) ++from;
  return from;
}

}  // namespace

Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag) {
  const auto [x, k] = ThresholdOf(tag);
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // All bytes high is the worst case: one flag per k + 1 input bytes.
  Bytes payload(n + n / k + 2);
  std::uint8_t* out = payload.data();
  std::size_t o = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t high = NextHigh(in, i, n, x);
    if (high > i) {  // literal stretch, bytes below x as they are
      std::memcpy(out + o, in + i, high - i);
      o += high - i;
      i = high;
      if (i == n) break;
    }
    const std::size_t flagPos = o;
    out[o + 1] = static_cast<std::uint8_t>(in[i] - x);  // opening high byte - X
    o += 2;
    ++i;
    const std::size_t further = std::min(k, n - i);
    unsigned m = 0;
    for (std::size_t j = 0; j < further; ++j) {
      const std::uint8_t v = in[i + j];
      const unsigned isHigh = v >= x ? 1u : 0u;
      m |= isHigh << j;
      out[o + j] = static_cast<std::uint8_t>(v - (isHigh ? x : 0u));  // further byte, lowered when flagged
    }
    o += further;
    i += further;
    out[flagPos] = static_cast<std::uint8_t>(x + m);  // flag X + m
  }
  payload.resize(o);
  return payload;
}

DecodeResult DecodeFlatLessThanX(ByteSpan payload, FormatType tag) {
  const auto [x, k] = ThresholdOf(tag);
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // Every payload byte gives at most one output byte.
  Bytes outBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  while (q < t) {
    const std::size_t flag = NextHigh(p, q, t, x);
    if (flag > q) {  // literal stretch
      std::memcpy(out + o, p + q, flag - q);
      o += flag - q;
      q = flag;
      if (q == t) break;
    }
    if (t - q < 2) break;                                // a flag as the last byte appends nothing
    const unsigned m = p[q] - x;                         // flag
    out[o++] = static_cast<std::uint8_t>(p[q + 1] + x);  // opening high byte
    q += 2;
    const std::size_t further = std::min(k, t - q);
    for (std::size_t j = 0; j < further; ++j)
      out[o + j] = static_cast<std::uint8_t>(p[q + j] + (((m >> j) & 1u) != 0 ? x : 0u));
    o += further;
    q += further;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
