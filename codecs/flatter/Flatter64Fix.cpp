#include "codecs/flatter/Flatter64Fix.h"

#include <memory>

#include "codecs/flatter/FlatterBlocks.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

using flatter::AppendBlock;
using flatter::kStageBytes;
using flatter::Load64;
using flatter::Store64;

unsigned GroupSizeOf(FormatType tag) { return TypeByteOf(tag) == 0x10 ? 3u : 4u; }

// The low two bits of `count` bytes, the first byte's in bits 0-1.
inline std::uint8_t PackLowBits(const std::uint8_t* in, std::size_t count) {
  unsigned packed = 0;
  for (std::size_t j = 0; j < count; ++j) packed |= (in[j] & 3u) << (2 * j);
  return static_cast<std::uint8_t>(packed);
}

inline std::uint8_t Restore(std::uint8_t high, unsigned low) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(high << 2) | low);
}

// One vector step covers sixteen groups: 64 input bytes for g = 4, 48 for g = 3.
// A kernel turns `steps` whole steps from `in` into high bytes at `high` and
// packed bytes at `packed` (encoders), or back (decoders).
using EncodeKernel = void (*)(const std::uint8_t* in, std::size_t steps, std::uint8_t* high, std::uint8_t* packed);
using DecodeKernel = void (*)(const std::uint8_t* high, const std::uint8_t* packed, std::size_t steps,
                              std::uint8_t* out);

#ifndef ZELVO_FLATTER_X86
// Word-wide steps for processors without the vector forms below.
void EncodeStepsOf4Words(const std::uint8_t* in, std::size_t steps, std::uint8_t* high, std::uint8_t* packed) {
  for (std::size_t j = 0; j < 64 * steps; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);
  for (std::size_t g = 0; g < 16 * steps; ++g) packed[g] = PackLowBits(in + 4 * g, 4);
}

#endif

void EncodeStepsOf3Words(const std::uint8_t* in, std::size_t steps, std::uint8_t* high, std::uint8_t* packed) {
  for (std::size_t j = 0; j < 48 * steps; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);
  // Two groups from each six bytes, read as one word of the first four and one of
  // the last two, so nothing past the step is read.
  for (std::size_t g = 0; g < 16 * steps; g += 2) {
    const std::uint8_t* p = in + 3 * g;
    std::uint64_t low = 0;
    std::memcpy(&low, p, 6);
    low &= 0x0000030303030303ull;
    const std::uint64_t fields = low | (low >> 6) | (low >> 12);
    packed[g] = static_cast<std::uint8_t>(fields & 0x3F);
    packed[g + 1] = static_cast<std::uint8_t>((fields >> 24) & 0x3F);
  }
}

#ifndef ZELVO_FLATTER_X86
constexpr std::uint64_t kLowTwo = 0x0303030303030303ull;

void DecodeStepsOf4Words(const std::uint8_t* high, const std::uint8_t* packed, std::size_t steps, std::uint8_t* out) {
  for (std::size_t k = 0; k < 16 * steps; k += 2) {
    std::uint64_t low = packed[k] | (static_cast<std::uint64_t>(packed[k + 1]) << 32);
    low = (low | (low << 12)) & 0x000F000F000F000Full;
    low = (low | (low << 6)) & kLowTwo;
    Store64(out + 4 * k, ((Load64(high + 4 * k) << 2) & ~kLowTwo) | low);
  }
}
#endif

void DecodeStepsOf3Words(const std::uint8_t* high, const std::uint8_t* packed, std::size_t steps, std::uint8_t* out) {
  for (std::size_t k = 0; k < 16 * steps; ++k)
    for (std::size_t j = 0; j < 3; ++j) out[3 * k + j] = Restore(high[3 * k + j], (packed[k] >> (2 * j)) & 3u);
}

#if ZELVO_FLATTER_X86
// Byte 0 of each 32-bit lane of `low` (bytes 0..3 each 0..3) becomes the packed
// byte b0 + 4 b1 + 16 b2 + 64 b3; the other bytes of the lane are cleared.
inline __m128i PackLanes(__m128i low) {
  __m128i a = _mm_or_si128(low, _mm_srli_epi16(low, 6));
  a = _mm_or_si128(a, _mm_srli_epi32(a, 12));
  return _mm_and_si128(a, _mm_set1_epi32(0xFF));
}

inline __m128i HighOf(__m128i x) { return _mm_and_si128(_mm_srli_epi16(x, 2), _mm_set1_epi8(0x3F)); }
inline __m128i ShiftedHigh(__m128i h) {
  return _mm_and_si128(_mm_slli_epi16(h, 2), _mm_set1_epi8(static_cast<char>(0xFC)));
}

void EncodeStepsOf4Sse2(const std::uint8_t* in, std::size_t steps, std::uint8_t* high, std::uint8_t* packed) {
  const __m128i three = _mm_set1_epi8(3);
  for (std::size_t s = 0; s < steps; ++s, in += 64, high += 64, packed += 16) {
    __m128i lanes[4];
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(high + 16 * v), HighOf(x));
      lanes[v] = PackLanes(_mm_and_si128(x, three));
    }
    const __m128i words = _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed), words);
  }
}

void DecodeStepsOf4Sse2(const std::uint8_t* high, const std::uint8_t* packed, std::size_t steps, std::uint8_t* out) {
  const __m128i three = _mm_set1_epi8(3);
  for (std::size_t s = 0; s < steps; ++s, high += 64, packed += 16, out += 64) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed));
    // Pair j of every packed byte, then interleaved so output byte 4k + j holds
    // pair j of packed byte k.
    const __m128i t0 = _mm_and_si128(p, three);
    const __m128i t1 = _mm_and_si128(_mm_srli_epi16(p, 2), three);
    const __m128i t2 = _mm_and_si128(_mm_srli_epi16(p, 4), three);
    const __m128i t3 = _mm_and_si128(_mm_srli_epi16(p, 6), three);
    const __m128i a = _mm_unpacklo_epi8(t0, t1);
    const __m128i b = _mm_unpackhi_epi8(t0, t1);
    const __m128i c = _mm_unpacklo_epi8(t2, t3);
    const __m128i d = _mm_unpackhi_epi8(t2, t3);
    const __m128i low[4] = {_mm_unpacklo_epi16(a, c), _mm_unpackhi_epi16(a, c), _mm_unpacklo_epi16(b, d),
                            _mm_unpackhi_epi16(b, d)};
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + 16 * v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), _mm_or_si128(ShiftedHigh(h), low[v]));
    }
  }
}

__attribute__((target("ssse3"))) void EncodeStepsOf3Ssse3(const std::uint8_t* in, std::size_t steps, std::uint8_t* high,
                                                          std::uint8_t* packed) {
  const __m128i three = _mm_set1_epi8(3);
  // Groups of three bytes to 32-bit lanes with a zero fourth byte.
  const __m128i toLanes = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (std::size_t s = 0; s < steps; ++s, in += 48, high += 48, packed += 16) {
    __m128i low[3];
    for (unsigned v = 0; v < 3; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(high + 16 * v), HighOf(x));
      low[v] = _mm_and_si128(x, three);
    }
    // Four windows of four whole groups: bytes 0, 12, 24 and 36 onwards.
    const __m128i w0 = _mm_shuffle_epi8(low[0], toLanes);
    const __m128i w1 = _mm_shuffle_epi8(_mm_alignr_epi8(low[1], low[0], 12), toLanes);
    const __m128i w2 = _mm_shuffle_epi8(_mm_alignr_epi8(low[2], low[1], 8), toLanes);
    const __m128i w3 = _mm_shuffle_epi8(_mm_srli_si128(low[2], 4), toLanes);
    const __m128i words =
        _mm_packus_epi16(_mm_packs_epi32(PackLanes(w0), PackLanes(w1)), _mm_packs_epi32(PackLanes(w2), PackLanes(w3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed), words);
  }
}

__attribute__((target("ssse3"))) void DecodeStepsOf3Ssse3(const std::uint8_t* high, const std::uint8_t* packed,
                                                          std::size_t steps, std::uint8_t* out) {
  const __m128i three = _mm_set1_epi8(3);
  // For output vector q and pair j: byte r takes packed byte (16q + r) / 3 when
  // (16q + r) mod 3 = j, else 0 (index -1).
  alignas(16) static constexpr std::int8_t kPick[3][3][16] = {
      {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
       {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
       {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
      {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
       {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
       {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
      {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
       {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
       {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}}};
  for (std::size_t s = 0; s < steps; ++s, high += 48, packed += 16, out += 48) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed));
    const __m128i pairs[3] = {p, _mm_srli_epi16(p, 2), _mm_srli_epi16(p, 4)};
    for (unsigned q = 0; q < 3; ++q) {
      __m128i low = _mm_setzero_si128();
      for (unsigned j = 0; j < 3; ++j)
        low = _mm_or_si128(low,
                           _mm_shuffle_epi8(pairs[j], _mm_load_si128(reinterpret_cast<const __m128i*>(kPick[q][j]))));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + 16 * q));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q),
                       _mm_or_si128(ShiftedHigh(h), _mm_and_si128(low, three)));
    }
  }
}
#endif

EncodeKernel EncodeKernelFor(unsigned g) {
#if ZELVO_FLATTER_X86
  if (g == 4) return EncodeStepsOf4Sse2;
  return flatter::HasSsse3() ? EncodeStepsOf3Ssse3 : EncodeStepsOf3Words;
#else
  return g == 4 ? EncodeStepsOf4Words : EncodeStepsOf3Words;
#endif
}

DecodeKernel DecodeKernelFor(unsigned g) {
#if ZELVO_FLATTER_X86
  if (g == 4) return DecodeStepsOf4Sse2;
  return flatter::HasSsse3() ? DecodeStepsOf3Ssse3 : DecodeStepsOf3Words;
#else
  return g == 4 ? DecodeStepsOf4Words : DecodeStepsOf3Words;
#endif
}

}  // namespace

Bytes EncodeFlatter64Fix(ByteSpan bytes, FormatType tag) { return EncodeFlatter64Fix(bytes, tag, 0); }

Bytes EncodeFlatter64Fix(ByteSpan bytes, FormatType tag, std::size_t room) {
  const unsigned g = GroupSizeOf(tag);
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t c = n / g + (n % g != 0 ? 1 : 0);
  const std::size_t step = 16 * g;
  const EncodeKernel kernel = EncodeKernelFor(g);
  // The high part and the packed part after it are written where they stand in
  // the payload: no side buffer for the packed part, which would add a third
  // (Flatter) or a quarter (Eliminator) of the Source to the peak.
  Bytes payload;
  ReserveLarge(payload, room + n + c);
  payload.resize(room + n + c);
  std::uint8_t* const high = payload.data() + room;
  std::uint8_t* const packed = high + n;
  const std::size_t steps = n / step;
  kernel(in, steps, high, packed);
  std::size_t i = steps * step;
  for (std::size_t j = i; j < n; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);  // last high bytes
  for (; i < n; i += g) packed[i / g] = PackLowBits(in + i, n - i < g ? n - i : g);
  return payload;
}

DecodeResult DecodeFlatter64Fix(ByteSpan payload, FormatType tag) {
  const unsigned g = GroupSizeOf(tag);
  const std::size_t t = payload.size();
  const std::size_t c = t / (g + 1) + (t % (g + 1) != 0 ? 1 : 0);
  // n + ceil(n / g) <= t for this n, so every packed byte read lies inside the
  // payload (a step reads the packed bytes of its own whole groups only); a length
  // with t mod (g + 1) = 1 leaves its last byte unread.
  const std::size_t n = t - c;
  const std::uint8_t* high = payload.data();
  const std::uint8_t* packed = high + n;
  const std::size_t step = 16 * g;
  const DecodeKernel kernel = DecodeKernelFor(g);
  Bytes out;
  ReserveLarge(out, n);
  alignas(64) std::uint8_t stage[kStageBytes];
  std::size_t i = 0;
  for (std::size_t steps; (steps = std::min((n - i) / step, kStageBytes / step)) > 0;) {
    kernel(high + i, packed + i / g, steps, stage);
    AppendBlock(out, stage, steps * step);
    i += steps * step;
  }
  for (std::size_t j = i; j < n; ++j) stage[j - i] = Restore(high[j], (packed[j / g] >> (2 * (j % g))) & 3u);
  AppendBlock(out, stage, n - i);
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
