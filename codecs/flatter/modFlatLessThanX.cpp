#include "codecs/flatter/modFlatLessThanX.h"

#include <algorithm>

#include "codecs/flatter/FlatterBlocks.h"

namespace zelvo {

namespace {

struct Threshold {
  unsigned x;     // bytes at or above it are high
  std::size_t k;  // further bytes covered by one flag
};

Threshold ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x14 ? Threshold{192, 3} : Threshold{128, 7}; }

// A whole group (opening byte and k further bytes) is handled as one 16-byte
// vector where sixteen bytes remain; it writes up to sixteen bytes past the group,
// which later items overwrite or the final cut drops.
constexpr std::size_t kVector = 16;

}  // namespace

Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag) {
  const auto [x, k] = ThresholdOf(tag);
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // All bytes high is the worst case: one flag per k + 1 input bytes; the vector
  // stores need kVector + 1 bytes of room beyond any item.
  Bytes payload(n + n / k + 2 + kVector + 1);
  std::uint8_t* out = payload.data();
  std::size_t o = 0;
  std::size_t i = 0;
  while (i < n) {
    i = flatter::CopyBelow(in, i, n, x, out, o);  // literal stretch, bytes below x as they are
    if (i == n) break;
    const std::size_t flagPos = o;
#if ZELVO_FLATTER_X86
    if (n - i >= kVector) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
      const __m128i isHigh = _mm_cmpeq_epi8(_mm_subs_epu8(limit, v), _mm_setzero_si128());
      const auto bits = static_cast<unsigned>(_mm_movemask_epi8(isHigh));
      // opening byte and further bytes, each lowered by X when high
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 1), _mm_sub_epi8(v, _mm_and_si128(isHigh, limit)));
      out[flagPos] = static_cast<std::uint8_t>(x + ((bits >> 1) & ((1u << k) - 1)));  // flag X + m
      o += 2 + k;
      i += 1 + k;
      continue;
    }
#endif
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
  // Every payload byte gives at most one output byte, and the output never gets
  // ahead of the payload, so a 16-byte store at o reaches no further than one at q.
  Bytes outBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  while (q < t) {
    q = flatter::CopyBelow(p, q, t, x, out, o);  // literal stretch
    if (q == t) break;
    if (t - q < 2) break;                             // a flag as the last byte appends nothing
    const unsigned m = (p[q] - x) & ((1u << k) - 1);  // flag; bits beyond k are not read
#if ZELVO_FLATTER_X86
    if (t - q > kVector) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q + 1));
      const __m128i add = _mm_and_si128(flatter::BitsToBytes(1u | (m << 1)), _mm_set1_epi8(static_cast<char>(x)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_add_epi8(v, add));  // opening and further bytes
      o += 1 + k;
      q += 2 + k;
      continue;
    }
#endif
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
