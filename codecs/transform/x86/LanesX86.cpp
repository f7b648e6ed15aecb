// The x86 loops that run many rows or chunks of the input side by side, one in
// each lane: the grid transform (type 64) for the average and Paeth predictors,
// and the undoing of delta (type 61) of orders 2 to 4 on bytes at a distance of
// one. SSSE3, and AVX2 where the caller says it may be used. Each gives the
// bytes of the plain loop over the part it covers.
#include "codecs/transform/TransformSimd.h"

#if ZELVO_X86_INTRINSICS

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/transform/Transform.h"

namespace zelvo::transform::simd {

namespace {

// The shuffle that reverses the bytes of each lane of `width` bytes.
__attribute__((target("ssse3"))) __m128i LaneSwap(unsigned width) {
  alignas(16) std::uint8_t m[16];
  for (unsigned p = 0; p < 16; ++p) m[p] = static_cast<std::uint8_t>(p - p % width + (width - 1 - p % width));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

namespace ssse3 {

#define ZELVO_GRID_INLINE __attribute__((target("ssse3"), always_inline)) inline
#define ZELVO_GRID_TARGET __attribute__((target("ssse3")))

struct Vec {
  using V = __m128i;
  static constexpr std::size_t kBytes = 16;
  ZELVO_GRID_INLINE static V Zero() { return _mm_setzero_si128(); }
  ZELVO_GRID_INLINE static V Set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
  ZELVO_GRID_INLINE static V Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  ZELVO_GRID_INLINE static V SwapMask(unsigned width) { return LaneSwap(width); }
  template <bool Swap>
  ZELVO_GRID_INLINE static V Load(const std::uint8_t* p, V swap) {
    const V v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (Swap) return _mm_shuffle_epi8(v, swap);
    return v;
  }
  template <bool Swap>
  ZELVO_GRID_INLINE static void Store(std::uint8_t* p, V v, V swap) {
    if constexpr (Swap) v = _mm_shuffle_epi8(v, swap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // One row's 16 bytes (the second row is for the wider registers).
  template <bool Swap>
  ZELVO_GRID_INLINE static V LoadRows(const std::uint8_t* first, const std::uint8_t*, V swap) {
    return Load<Swap>(first, swap);
  }
  template <bool Swap>
  ZELVO_GRID_INLINE static void StoreRows(std::uint8_t* first, std::uint8_t*, V v, V swap) {
    Store<Swap>(first, v, swap);
  }
  ZELVO_GRID_INLINE static V And(V a, V b) { return _mm_and_si128(a, b); }
  ZELVO_GRID_INLINE static V Or(V a, V b) { return _mm_or_si128(a, b); }
  ZELVO_GRID_INLINE static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  // ~a & b
  ZELVO_GRID_INLINE static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  // a where the lanes of `mask` are all ones, b where they are zero.
  ZELVO_GRID_INLINE static V Select(V mask, V a, V b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  // Unsigned; the 16-bit form (SSE4.1) by a saturating subtraction.
  template <unsigned W>
  ZELVO_GRID_INLINE static V Min(V a, V b) {
    return W == 1 ? _mm_min_epu8(a, b) : _mm_sub_epi16(a, _mm_subs_epu16(a, b));
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Add(V a, V b) {
    return W == 1 ? _mm_add_epi8(a, b) : _mm_add_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Sub(V a, V b) {
    return W == 1 ? _mm_sub_epi8(a, b) : _mm_sub_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V SubSat(V a, V b) {
    return W == 1 ? _mm_subs_epu8(a, b) : _mm_subs_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V AddSat(V a, V b) {
    return W == 1 ? _mm_adds_epu8(a, b) : _mm_adds_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Avg(V a, V b) {
    return W == 1 ? _mm_avg_epu8(a, b) : _mm_avg_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V CmpEq(V a, V b) {
    return W == 1 ? _mm_cmpeq_epi8(a, b) : _mm_cmpeq_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V UnpackLo(V a, V b) {
    return W == 1 ? _mm_unpacklo_epi8(a, b) : _mm_unpacklo_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V UnpackHi(V a, V b) {
    return W == 1 ? _mm_unpackhi_epi8(a, b) : _mm_unpackhi_epi16(a, b);
  }
  // Lane k of the result is lane k - 1 of x; lane 0 is the last lane of `from`.
  template <unsigned W>
  ZELVO_GRID_INLINE static V Before(V x, V from) {
    return _mm_alignr_epi8(x, from, 16 - W);
  }
  // The same for the band's first register, whose lane 0 takes the last lane
  // of `above` (the row above the band).
  template <unsigned W>
  ZELVO_GRID_INLINE static V BeforeFirst(V x, V above, V) {
    return _mm_alignr_epi8(x, above, 16 - W);
  }
};

#include "codecs/transform/x86/GridWavefront.inc"
#include "codecs/transform/x86/DeltaChunks.inc"

#undef ZELVO_GRID_INLINE
#undef ZELVO_GRID_TARGET

}  // namespace ssse3

namespace avx2 {

#define ZELVO_GRID_INLINE __attribute__((target("avx2"), always_inline)) inline
#define ZELVO_GRID_TARGET __attribute__((target("avx2")))

// Two 16-byte halves; a tile row's 16 bytes go into one half.
struct Vec {
  using V = __m256i;
  static constexpr std::size_t kBytes = 32;
  ZELVO_GRID_INLINE static V Zero() { return _mm256_setzero_si256(); }
  ZELVO_GRID_INLINE static V Set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  ZELVO_GRID_INLINE static V Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  ZELVO_GRID_INLINE static V SwapMask(unsigned width) { return _mm256_broadcastsi128_si256(LaneSwap(width)); }
  template <bool Swap>
  ZELVO_GRID_INLINE static V Load(const std::uint8_t* p, V swap) {
    const V v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (Swap) return _mm256_shuffle_epi8(v, swap);
    return v;
  }
  template <bool Swap>
  ZELVO_GRID_INLINE static void Store(std::uint8_t* p, V v, V swap) {
    if constexpr (Swap) v = _mm256_shuffle_epi8(v, swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  template <bool Swap>
  ZELVO_GRID_INLINE static V LoadRows(const std::uint8_t* first, const std::uint8_t* second, V swap) {
    const V v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    if constexpr (Swap) return _mm256_shuffle_epi8(v, swap);
    return v;
  }
  template <bool Swap>
  ZELVO_GRID_INLINE static void StoreRows(std::uint8_t* first, std::uint8_t* second, V v, V swap) {
    if constexpr (Swap) v = _mm256_shuffle_epi8(v, swap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
  }
  ZELVO_GRID_INLINE static V And(V a, V b) { return _mm256_and_si256(a, b); }
  ZELVO_GRID_INLINE static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  ZELVO_GRID_INLINE static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  ZELVO_GRID_INLINE static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  ZELVO_GRID_INLINE static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Min(V a, V b) {
    return W == 1 ? _mm256_min_epu8(a, b) : _mm256_min_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Add(V a, V b) {
    return W == 1 ? _mm256_add_epi8(a, b) : _mm256_add_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Sub(V a, V b) {
    return W == 1 ? _mm256_sub_epi8(a, b) : _mm256_sub_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V SubSat(V a, V b) {
    return W == 1 ? _mm256_subs_epu8(a, b) : _mm256_subs_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V AddSat(V a, V b) {
    return W == 1 ? _mm256_adds_epu8(a, b) : _mm256_adds_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V Avg(V a, V b) {
    return W == 1 ? _mm256_avg_epu8(a, b) : _mm256_avg_epu16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V CmpEq(V a, V b) {
    return W == 1 ? _mm256_cmpeq_epi8(a, b) : _mm256_cmpeq_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V UnpackLo(V a, V b) {
    return W == 1 ? _mm256_unpacklo_epi8(a, b) : _mm256_unpacklo_epi16(a, b);
  }
  template <unsigned W>
  ZELVO_GRID_INLINE static V UnpackHi(V a, V b) {
    return W == 1 ? _mm256_unpackhi_epi8(a, b) : _mm256_unpackhi_epi16(a, b);
  }
  // Within each half: lane k of the result is lane k - 1 of x, lane 0 the
  // last lane of the same half of `from`.
  template <unsigned W>
  ZELVO_GRID_INLINE static V Before(V x, V from) {
    return _mm256_alignr_epi8(x, from, 16 - W);
  }
  // The band's first register: the low half's lane 0 takes the last lane of
  // `above` (the row above the band), the high half's the last lane of the
  // low half of `last` (the band's last register, whose low half its high
  // half continues).
  template <unsigned W>
  ZELVO_GRID_INLINE static V BeforeFirst(V x, V above, V last) {
    return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(above, last, 0x21), 16 - W);
  }
};

#include "codecs/transform/x86/GridWavefront.inc"
#include "codecs/transform/x86/DeltaChunks.inc"

#undef ZELVO_GRID_INLINE
#undef ZELVO_GRID_TARGET

}  // namespace avx2

template <unsigned W, GridPredictor P, bool Swap>
std::size_t EncodeRowOf(const std::uint8_t* x, std::size_t length, const std::uint8_t* above, std::uint8_t* y) {
  return WideVectorLoops() ? avx2::EncodeRow<W, P, Swap>(x, length, above, y)
                           : ssse3::EncodeRow<W, P, Swap>(x, length, above, y);
}

template <unsigned W, GridPredictor P, bool Swap>
std::size_t DecodeBandsOf(const std::uint8_t* in, std::size_t n, std::size_t rowLength, std::uint8_t* out) {
  return WideVectorLoops() ? avx2::DecodeBands<W, P, Swap>(in, n, rowLength, out)
                           : ssse3::DecodeBands<W, P, Swap>(in, n, rowLength, out);
}

template <unsigned W, bool Swap>
std::size_t EncodeRowOfWidth(unsigned predictor, const std::uint8_t* x, std::size_t length, const std::uint8_t* above,
                             std::uint8_t* y) {
  if (predictor == static_cast<unsigned>(GridPredictor::Average))
    return EncodeRowOf<W, GridPredictor::Average, Swap>(x, length, above, y);
  if (predictor == static_cast<unsigned>(GridPredictor::Paeth))
    return EncodeRowOf<W, GridPredictor::Paeth, Swap>(x, length, above, y);
  return 1;
}

template <unsigned W, bool Swap>
std::size_t DecodeBandsOfWidth(unsigned predictor, const std::uint8_t* in, std::size_t n, std::size_t rowLength,
                               std::uint8_t* out) {
  if (predictor == static_cast<unsigned>(GridPredictor::Average))
    return DecodeBandsOf<W, GridPredictor::Average, Swap>(in, n, rowLength, out);
  if (predictor == static_cast<unsigned>(GridPredictor::Paeth))
    return DecodeBandsOf<W, GridPredictor::Paeth, Swap>(in, n, rowLength, out);
  return 0;
}

template <unsigned Order>
std::size_t DecodeDeltaChunksOf(const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  return WideVectorLoops() ? avx2::DecodeDeltaChunks<Order>(in, length, out)
                           : ssse3::DecodeDeltaChunks<Order>(in, length, out);
}

}  // namespace

std::size_t DeltaDecodeBytes(const std::uint8_t* in, std::size_t length, unsigned order, std::uint8_t* out) {
  if (order == 2) return DecodeDeltaChunksOf<2>(in, length, out);
  if (order == 3) return DecodeDeltaChunksOf<3>(in, length, out);
  if (order == 4) return DecodeDeltaChunksOf<4>(in, length, out);
  return 0;
}

std::size_t GridEncodeRow(const std::uint8_t* x, std::size_t length, const std::uint8_t* above, unsigned width,
                          unsigned predictor, bool bigEndian, std::uint8_t* y) {
  if (width == 1) return EncodeRowOfWidth<1, false>(predictor, x, length, above, y);
  if (width == 2)
    return bigEndian ? EncodeRowOfWidth<2, true>(predictor, x, length, above, y)
                     : EncodeRowOfWidth<2, false>(predictor, x, length, above, y);
  return 1;
}

std::size_t GridDecodeRows(const std::uint8_t* in, std::size_t n, std::size_t rowLength, unsigned width,
                           unsigned predictor, bool bigEndian, std::uint8_t* out) {
  if (width == 1) return DecodeBandsOfWidth<1, false>(predictor, in, n, rowLength, out);
  if (width == 2)
    return bigEndian ? DecodeBandsOfWidth<2, true>(predictor, in, n, rowLength, out)
                     : DecodeBandsOfWidth<2, false>(predictor, in, n, rowLength, out);
  return 0;
}

}  // namespace zelvo::transform::simd

#endif
