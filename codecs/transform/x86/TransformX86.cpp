// The x86 loops of the transforms (SSE2 and SSSE3, AVX2 where the caller says
// it may be used). Each gives the bytes of the plain loop over the part it
// covers; the codecs choose them per call (TransformSimd.h).
#include "codecs/transform/TransformSimd.h"

#if ZELVO_X86_INTRINSICS

#include <algorithm>
#include <cstring>

namespace zelvo::transform::simd {

namespace {

// One round of the transpose: each pair of vectors (a, b) becomes the vector of
// their even bytes (put in the first half of the list) and the vector of their odd
// bytes (second half). Seen as the 7-bit index of a byte in a block of 16
// elements, a round turns the index right by one bit, so log2(W) rounds leave
// byte k of element e in vector k, lane e.
template <unsigned W>
__attribute__((always_inline)) inline void SplitRound(const __m128i* v, __m128i* next) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (unsigned t = 0; t < W / 2; ++t) {
    const __m128i a = v[2 * t];
    const __m128i b = v[2 * t + 1];
    next[t] = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    next[W / 2 + t] = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  }
}

// The inverse round: the even-byte and odd-byte vectors interleaved back.
template <unsigned W>
__attribute__((always_inline)) inline void JoinRound(const __m128i* v, __m128i* next) {
  for (unsigned t = 0; t < W / 2; ++t) {
    next[2 * t] = _mm_unpacklo_epi8(v[t], v[W / 2 + t]);
    next[2 * t + 1] = _mm_unpackhi_epi8(v[t], v[W / 2 + t]);
  }
}

template <unsigned W>
std::size_t TransposeEncodeOf(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const std::size_t blocks = n / 16;
  for (std::size_t b = 0; b < blocks; ++b) {
    __m128i v[W], w[W];
    for (unsigned t = 0; t < W; ++t) v[t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (b * W + t) * 16));
    for (unsigned r = 1; r < W; r *= 2) {
      SplitRound<W>(v, w);
      std::memcpy(v, w, sizeof v);
    }
    for (unsigned k = 0; k < W; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * n + b * 16), v[k]);
  }
  return blocks * 16;
}

template <unsigned W>
std::size_t TransposeDecodeOf(const std::uint8_t* planes, std::size_t n, std::uint8_t* out) {
  const std::size_t blocks = n / 16;
  for (std::size_t b = 0; b < blocks; ++b) {
    __m128i v[W], w[W];
    for (unsigned k = 0; k < W; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes + k * n + b * 16));
    for (unsigned r = 1; r < W; r *= 2) {
      JoinRound<W>(v, w);
      std::memcpy(v, w, sizeof v);
    }
    for (unsigned t = 0; t < W; ++t) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (b * W + t) * 16), v[t]);
  }
  return blocks * 16;
}

// Lane arithmetic of the stride loops: Op 0 XOR, otherwise the byte width of
// the lanes that are added and subtracted.
template <unsigned Op>
__attribute__((always_inline)) inline __m128i Add(__m128i a, __m128i b) {
  if constexpr (Op == 0) return _mm_xor_si128(a, b);
  if constexpr (Op == 1) return _mm_add_epi8(a, b);
  if constexpr (Op == 2) return _mm_add_epi16(a, b);
  if constexpr (Op == 4) return _mm_add_epi32(a, b);
  if constexpr (Op == 8) return _mm_add_epi64(a, b);
}

template <unsigned Op>
__attribute__((always_inline)) inline __m128i Sub(__m128i a, __m128i b) {
  if constexpr (Op == 0) return _mm_xor_si128(a, b);
  if constexpr (Op == 1) return _mm_sub_epi8(a, b);
  if constexpr (Op == 2) return _mm_sub_epi16(a, b);
  if constexpr (Op == 4) return _mm_sub_epi32(a, b);
  if constexpr (Op == 8) return _mm_sub_epi64(a, b);
}

// The shuffle that reverses the bytes of each lane of `width` bytes.
__m128i SwapMask(unsigned width) {
  alignas(16) std::uint8_t m[16];
  for (unsigned p = 0; p < 16; ++p) m[p] = static_cast<std::uint8_t>(p - p % width + (width - 1 - p % width));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <bool Swap>
__attribute__((target("ssse3"), always_inline)) inline __m128i Load(const std::uint8_t* p, __m128i swap) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (Swap) return _mm_shuffle_epi8(v, swap);
  return v;
}

template <bool Swap>
__attribute__((target("ssse3"), always_inline)) inline void Store(std::uint8_t* p, __m128i v, __m128i swap) {
  if constexpr (Swap) v = _mm_shuffle_epi8(v, swap);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <unsigned Op, bool Swap>
__attribute__((target("ssse3"))) std::size_t StrideEncode(const std::uint8_t* in, std::size_t length,
                                                          std::size_t stride, unsigned width, std::uint8_t* out) {
  const __m128i swap = SwapMask(width);
  const std::size_t first = std::min(stride, length);
  if (first > 0) std::memcpy(out, in, first);
  std::size_t j = first;
  for (; j + 16 <= length; j += 16)
    Store<Swap>(out + j, Sub<Op>(Load<Swap>(in + j, swap), Load<Swap>(in + j - stride, swap)), swap);
  return j - j % width;
}

// Decoding with a stride of at least 16 bytes: every byte a vector needs from
// the output is already there.
template <unsigned Op, bool Swap>
__attribute__((target("ssse3"))) std::size_t StrideDecodeWide(const std::uint8_t* in, std::size_t length,
                                                              std::size_t stride, unsigned width, std::uint8_t* out) {
  const __m128i swap = SwapMask(width);
  const std::size_t first = std::min(stride, length);
  if (first > 0) std::memcpy(out, in, first);
  std::size_t j = first;
  for (; j + 16 <= length; j += 16)
    Store<Swap>(out + j, Add<Op>(Load<Swap>(in + j, swap), Load<Swap>(out + j - stride, swap)), swap);
  return j - j % width;
}

// The same for a stride S that divides 8, with fewer byte shuffles: the
// running sums within each 8-byte word by shifts of the words (which run
// beside the shuffles), then the low word's last S bytes added across the
// high word, and the sum of the steps before.
template <unsigned Op, bool Swap, unsigned S>
__attribute__((target("ssse3"))) std::size_t StrideDecodeWords(const std::uint8_t* in, std::size_t length,
                                                               unsigned width, std::uint8_t* out) {
  const __m128i swap = SwapMask(width);
  alignas(16) std::uint8_t wordMask[16];
  alignas(16) std::uint8_t lastMask[16];
  for (unsigned p = 0; p < 16; ++p) {
    wordMask[p] = p < 8 ? 0x80 : static_cast<std::uint8_t>(8 - S + (p - 8) % S);
    lastMask[p] = static_cast<std::uint8_t>(16 - S + p % S);
  }
  const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i*>(wordMask));
  const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(lastMask));
  __m128i sum = _mm_setzero_si128();
  std::size_t j = 0;
  for (; j + 16 <= length; j += 16) {
    __m128i x = Load<Swap>(in + j, swap);
    if constexpr (S < 8) x = Add<Op>(x, _mm_slli_epi64(x, 8 * S));
    if constexpr (2 * S < 8) x = Add<Op>(x, _mm_slli_epi64(x, 16 * S));
    if constexpr (4 * S < 8) x = Add<Op>(x, _mm_slli_epi64(x, 32 * S));
    x = Add<Op>(x, _mm_shuffle_epi8(x, words));
    const __m128i total = _mm_shuffle_epi8(x, last);
    x = Add<Op>(x, sum);
    sum = Add<Op>(sum, total);
    Store<Swap>(out + j, x, swap);
  }
  return j;
}

template <unsigned Op>
__attribute__((target("avx2"), always_inline)) inline __m256i Add256(__m256i a, __m256i b) {
  if constexpr (Op == 0) return _mm256_xor_si256(a, b);
  if constexpr (Op == 1) return _mm256_add_epi8(a, b);
  if constexpr (Op == 2) return _mm256_add_epi16(a, b);
  if constexpr (Op == 4) return _mm256_add_epi32(a, b);
  if constexpr (Op == 8) return _mm256_add_epi64(a, b);
}

template <unsigned Op, unsigned S>
__attribute__((target("avx2"), always_inline)) inline __m256i RunningSumInLanes(__m256i x) {
  if constexpr (S < 16) x = Add256<Op>(x, _mm256_slli_si256(x, S));
  if constexpr (2 * S < 16) x = Add256<Op>(x, _mm256_slli_si256(x, 2 * S));
  if constexpr (4 * S < 16) x = Add256<Op>(x, _mm256_slli_si256(x, 4 * S));
  if constexpr (8 * S < 16) x = Add256<Op>(x, _mm256_slli_si256(x, 8 * S));
  return x;
}

// Decoding with a stride S that divides 16, 32 bytes a step: the running sums
// within each 128-bit half by shifts of S, 2S, 4S ... bytes, then the low half's
// last S bytes repeated added to the high half, and the sum of the steps before
// (their last S bytes repeated) added to both. That sum grows by the step's own
// total before the carry is added, so that one addition a step is all that
// waits on the step before.
template <unsigned Op, bool Swap, unsigned S>
__attribute__((target("avx2"))) std::size_t StrideDecodeAvx2(const std::uint8_t* in, std::size_t length, unsigned width,
                                                             std::uint8_t* out) {
  const __m256i swap = _mm256_broadcastsi128_si256(SwapMask(width));
  alignas(16) std::uint8_t lastMask[16];
  for (unsigned p = 0; p < 16; ++p) lastMask[p] = static_cast<std::uint8_t>(16 - S + p % S);
  const __m256i last = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lastMask)));
  __m256i carry = _mm256_setzero_si256();
  std::size_t j = 0;
  for (; j + 32 <= length; j += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    x = RunningSumInLanes<Op, S>(x);
    const __m256i ends = _mm256_shuffle_epi8(x, last);
    x = Add256<Op>(x, _mm256_permute2x128_si256(ends, ends, 0x08));
    const __m256i total = _mm256_shuffle_epi8(x, last);
    x = Add256<Op>(x, carry);
    carry = Add256<Op>(carry, _mm256_permute2x128_si256(total, total, 0x11));
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), x);
  }
  return j;
}

// The patterns of the decoding by phases below, for a stride S below 16 that
// does not divide 16 and steps of B = 16 or 32 bytes. A byte's phase is its
// position mod S; the sums of the steps before are kept by phase (byte k of
// one vector holding the running sum of phase k, in both 16-byte halves). Step
// i's phases start at iB mod S, so the patterns repeat every S / gcd(S, B)
// steps. `carry[r]` spreads the sums by phase over the step's bytes,
// `total[r]` takes each phase's last byte of the step (from the step's last 16
// bytes), `shift` holds the in-half shifts by S, 2S, 4S and 8S bytes (zeros
// shifted in) and `cross` the low half's last byte of each phase as the high
// half's phases find them.
struct PhasePatterns {
  alignas(32) std::uint8_t carry[15][32];
  alignas(32) std::uint8_t total[15][32];
  alignas(32) std::uint8_t shift[4][32];
  alignas(32) std::uint8_t cross[32];
  unsigned patterns = 0;
  unsigned shifts = 0;

  PhasePatterns(unsigned s, unsigned step) {
    unsigned g = s;
    for (unsigned b = step; b != 0;) {
      const unsigned t = g % b;
      g = b;
      b = t;
    }
    patterns = s / g;
    std::memset(total, 0x80, sizeof total);
    std::memset(shift, 0x80, sizeof shift);
    std::memset(cross, 0x80, sizeof cross);
    for (unsigned r = 0; r < patterns; ++r) {
      const unsigned start = r * step % s;
      for (unsigned p = 0; p < 32; ++p) carry[r][p] = static_cast<std::uint8_t>((start + p) % s);
      for (unsigned q = 16 - s; q < 16; ++q) {
        const unsigned phase = (start + step - 16 + q) % s;
        total[r][phase] = total[r][16 + phase] = static_cast<std::uint8_t>(q);
      }
    }
    for (unsigned sh = s; sh < 16; sh *= 2, ++shifts)
      for (unsigned p = 0; p < 32; ++p) shift[shifts][p] = p % 16 >= sh ? static_cast<std::uint8_t>(p % 16 - sh) : 0x80;
    for (unsigned p = 0; p < 16; ++p)
      for (unsigned q = 16 - s; q < 16; ++q)
        if ((16 + p - q) % s == 0) cross[p] = cross[16 + p] = static_cast<std::uint8_t>(q);
  }
};

// Decoding with such a stride 16 bytes a step: the running sums within the
// step by shifts of S, 2S, 4S and 8S bytes, then the sums of the steps before
// by phase, to which the step's own last bytes of each phase are added (only
// that addition waits on the step before).
template <unsigned Op, bool Swap>
__attribute__((target("ssse3"))) std::size_t StrideDecodePhases(const std::uint8_t* in, std::size_t length,
                                                                std::size_t stride, unsigned width, std::uint8_t* out) {
  const __m128i swap = SwapMask(width);
  const PhasePatterns m(static_cast<unsigned>(stride), 16);
  __m128i shift[4];
  for (unsigned k = 0; k < m.shifts; ++k) shift[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.shift[k]));
  __m128i sums = _mm_setzero_si128();
  std::size_t j = 0;
  for (unsigned r = 0; j + 16 <= length; j += 16, r = r + 1 == m.patterns ? 0 : r + 1) {
    __m128i x = Load<Swap>(in + j, swap);
    for (unsigned k = 0; k < m.shifts; ++k) x = Add<Op>(x, _mm_shuffle_epi8(x, shift[k]));
    const __m128i carry = _mm_shuffle_epi8(sums, _mm_load_si128(reinterpret_cast<const __m128i*>(m.carry[r])));
    sums = Add<Op>(sums, _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i*>(m.total[r]))));
    Store<Swap>(out + j, Add<Op>(x, carry), swap);
  }
  return j;
}

// The same 32 bytes a step with AVX2: the low half's last byte of each phase
// is added across the high half before the step's totals are taken.
template <unsigned Op, bool Swap>
__attribute__((target("avx2"))) std::size_t StrideDecodePhasesAvx2(const std::uint8_t* in, std::size_t length,
                                                                   std::size_t stride, unsigned width,
                                                                   std::uint8_t* out) {
  const __m256i swap = _mm256_broadcastsi128_si256(SwapMask(width));
  const PhasePatterns m(static_cast<unsigned>(stride), 32);
  __m256i shift[4];
  for (unsigned k = 0; k < m.shifts; ++k) shift[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.shift[k]));
  const __m256i cross = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.cross));
  __m256i sums = _mm256_setzero_si256();
  std::size_t j = 0;
  for (unsigned r = 0; j + 32 <= length; j += 32, r = r + 1 == m.patterns ? 0 : r + 1) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    for (unsigned k = 0; k < m.shifts; ++k) x = Add256<Op>(x, _mm256_shuffle_epi8(x, shift[k]));
    const __m256i ends = _mm256_shuffle_epi8(x, cross);
    x = Add256<Op>(x, _mm256_permute2x128_si256(ends, ends, 0x08));
    const __m256i carry =
        _mm256_shuffle_epi8(sums, _mm256_load_si256(reinterpret_cast<const __m256i*>(m.carry[r])));
    sums = Add256<Op>(sums, _mm256_shuffle_epi8(_mm256_permute2x128_si256(x, x, 0x11),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(m.total[r]))));
    x = Add256<Op>(x, carry);
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), x);
  }
  return j;
}

template <unsigned Op, bool Swap>
std::size_t StrideDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width,
                         std::uint8_t* out) {
  if (WideVectorLoops()) {
    if (stride == 1) return StrideDecodeAvx2<Op, Swap, 1>(in, length, width, out);
    if (stride == 2) return StrideDecodeAvx2<Op, Swap, 2>(in, length, width, out);
    if (stride == 4) return StrideDecodeAvx2<Op, Swap, 4>(in, length, width, out);
    if (stride == 8) return StrideDecodeAvx2<Op, Swap, 8>(in, length, width, out);
    if (stride < 16) return StrideDecodePhasesAvx2<Op, Swap>(in, length, stride, width, out);
  }
  if (stride == 1) return StrideDecodeWords<Op, Swap, 1>(in, length, width, out);
  if (stride == 2) return StrideDecodeWords<Op, Swap, 2>(in, length, width, out);
  if (stride == 4) return StrideDecodeWords<Op, Swap, 4>(in, length, width, out);
  if (stride == 8) return StrideDecodeWords<Op, Swap, 8>(in, length, width, out);
  if (stride >= 16) return StrideDecodeWide<Op, Swap>(in, length, stride, width, out);
  return StrideDecodePhases<Op, Swap>(in, length, stride, width, out);
}

// v times a small constant, by additions.
template <unsigned Op>
__attribute__((always_inline)) inline __m128i Times(__m128i v, int c) {
  const __m128i two = Add<Op>(v, v);
  switch (c) {
    case 1:
      return v;
    case 2:
      return two;
    case 3:
      return Add<Op>(two, v);
    case 4:
      return Add<Op>(two, two);
    default:
      return Add<Op>(Add<Op>(two, two), two);
  }
}

// Undoing order k at a stride of at least 16 bytes in one pass:
// e_j = r_j + sum_m c_m e_(j - mS), each e_(j - mS) already in the output. The
// first k strides, which see fewer terms, are the caller's.
template <unsigned Op, bool Swap>
__attribute__((target("ssse3"))) std::size_t OrderDecodeWide(const std::uint8_t* in, std::size_t length,
                                                             std::size_t stride, unsigned width, unsigned order,
                                                             std::uint8_t* out) {
  static constexpr int kUndo[5][5] = {{0}, {0, 1}, {0, 2, -1}, {0, 3, -3, 1}, {0, 4, -6, 4, -1}};
  const __m128i swap = SwapMask(width);
  std::size_t k = std::min(order * stride, length);
  for (; k + 16 <= length; k += 16) {
    __m128i e = Load<Swap>(in + k, swap);
    for (unsigned m = 1; m <= order; ++m) {
      const int c = kUndo[order][m];
      const __m128i term = Times<Op>(Load<Swap>(out + k - m * stride, swap), c < 0 ? -c : c);
      e = c < 0 ? Sub<Op>(e, term) : Add<Op>(e, term);
    }
    Store<Swap>(out + k, e, swap);
  }
  return k;
}

// Undoing order k at a stride S below 16 bytes: order 1 undone k times in each
// step, the output of one in the registers as the input of the next. A lane
// below the step's B bytes depends only on lanes below B of the vector it is made
// from, so the lanes past B that each undoing makes and drops never reach the
// bytes stored for good.
template <unsigned Op, bool Swap, unsigned Order>
__attribute__((target("ssse3"))) std::size_t OrderDecodeNarrow(const std::uint8_t* in, std::size_t length,
                                                               std::size_t stride, unsigned width, std::uint8_t* out) {
  const __m128i swap = SwapMask(width);
  const unsigned s = static_cast<unsigned>(stride);
  const unsigned step = 16 / s * s;
  alignas(16) std::uint8_t masks[4][16];
  unsigned shifts = 0;
  for (unsigned sh = s; sh < step; sh *= 2, ++shifts)
    for (unsigned p = 0; p < 16; ++p) masks[shifts][p] = p >= sh ? static_cast<std::uint8_t>(p - sh) : 0x80;
  alignas(16) std::uint8_t carryMask[16];
  for (unsigned p = 0; p < 16; ++p) carryMask[p] = p < step ? static_cast<std::uint8_t>(step - s + p % s) : 0x80;
  __m128i shift[4];
  for (unsigned k = 0; k < shifts; ++k) shift[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[k]));
  const __m128i carry = _mm_load_si128(reinterpret_cast<const __m128i*>(carryMask));
  __m128i sum[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  std::size_t j = 0;
  for (; j + 16 <= length; j += step) {
    __m128i x = Load<Swap>(in + j, swap);
    for (unsigned pass = 0; pass < Order; ++pass) {
      for (unsigned k = 0; k < shifts; ++k) x = Add<Op>(x, _mm_shuffle_epi8(x, shift[k]));
      const __m128i total = _mm_shuffle_epi8(x, carry);
      x = Add<Op>(x, sum[pass]);
      sum[pass] = Add<Op>(sum[pass], total);
    }
    Store<Swap>(out + j, x, swap);
  }
  return j;
}

// Undoing order k at a stride S that divides 16, 32 bytes a step: the AVX2
// step of order 1 done k times in the registers, each with its own sum of the
// steps before.
template <unsigned Op, bool Swap, unsigned S, unsigned Order>
__attribute__((target("avx2"))) std::size_t OrderDecodeAvx2(const std::uint8_t* in, std::size_t length, unsigned width,
                                                            std::uint8_t* out) {
  const __m256i swap = _mm256_broadcastsi128_si256(SwapMask(width));
  alignas(16) std::uint8_t lastMask[16];
  for (unsigned p = 0; p < 16; ++p) lastMask[p] = static_cast<std::uint8_t>(16 - S + p % S);
  const __m256i last = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lastMask)));
  __m256i carry[Order];
  for (unsigned pass = 0; pass < Order; ++pass) carry[pass] = _mm256_setzero_si256();
  std::size_t j = 0;
  for (; j + 32 <= length; j += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    for (unsigned pass = 0; pass < Order; ++pass) {
      x = RunningSumInLanes<Op, S>(x);
      const __m256i ends = _mm256_shuffle_epi8(x, last);
      x = Add256<Op>(x, _mm256_permute2x128_si256(ends, ends, 0x08));
      const __m256i total = _mm256_shuffle_epi8(x, last);
      x = Add256<Op>(x, carry[pass]);
      carry[pass] = Add256<Op>(carry[pass], _mm256_permute2x128_si256(total, total, 0x11));
    }
    if constexpr (Swap) x = _mm256_shuffle_epi8(x, swap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), x);
  }
  return j;
}

template <unsigned Op, bool Swap, unsigned Order>
std::size_t OrderDecodeAvx2Of(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width,
                              std::uint8_t* out) {
  if (stride == 1) return OrderDecodeAvx2<Op, Swap, 1, Order>(in, length, width, out);
  if (stride == 2) return OrderDecodeAvx2<Op, Swap, 2, Order>(in, length, width, out);
  if (stride == 4) return OrderDecodeAvx2<Op, Swap, 4, Order>(in, length, width, out);
  return OrderDecodeAvx2<Op, Swap, 8, Order>(in, length, width, out);
}

template <unsigned Op, bool Swap>
std::size_t OrderDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, unsigned order,
                        std::uint8_t* out) {
  if (WideVectorLoops() && stride < 16 && 16 % stride == 0) {
    if (order == 2) return OrderDecodeAvx2Of<Op, Swap, 2>(in, length, stride, width, out);
    if (order == 3) return OrderDecodeAvx2Of<Op, Swap, 3>(in, length, stride, width, out);
    return OrderDecodeAvx2Of<Op, Swap, 4>(in, length, stride, width, out);
  }
  if (stride >= 16) return OrderDecodeWide<Op, Swap>(in, length, stride, width, order, out);
  if (order == 2) return OrderDecodeNarrow<Op, Swap, 2>(in, length, stride, width, out);
  if (order == 3) return OrderDecodeNarrow<Op, Swap, 3>(in, length, stride, width, out);
  return OrderDecodeNarrow<Op, Swap, 4>(in, length, stride, width, out);
}

template <bool Decode, bool Swap>
std::size_t DeltaOf(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, std::uint8_t* out) {
  switch (width) {
    case 1:
      return Decode ? StrideDecode<1, false>(in, length, stride, 1, out)
                    : StrideEncode<1, false>(in, length, stride, 1, out);
    case 2:
      return Decode ? StrideDecode<2, Swap>(in, length, stride, 2, out)
                    : StrideEncode<2, Swap>(in, length, stride, 2, out);
    case 4:
      return Decode ? StrideDecode<4, Swap>(in, length, stride, 4, out)
                    : StrideEncode<4, Swap>(in, length, stride, 4, out);
    default:
      return Decode ? StrideDecode<8, Swap>(in, length, stride, 8, out)
                    : StrideEncode<8, Swap>(in, length, stride, 8, out);
  }
}

// Transposes of 4 and 8 bytes by shuffles: each 16-byte vector's W-byte
// elements turned in place (dword or word j holding byte j of its elements),
// then a transpose of those dwords or words across the W vectors of a block of
// 16 elements, which leaves plane k's 16 bytes in vector k. The shuffle of one
// vector and log2(16 / W) rounds of interleaving, against log2(W) rounds of
// masks, shifts and packs.
template <unsigned W>
__attribute__((target("ssse3"), always_inline)) inline __m128i ElementShuffle() {
  alignas(16) std::uint8_t m[16];
  for (unsigned p = 0; p < 16; ++p) m[p] = static_cast<std::uint8_t>(p % (16 / W) * W + p / (16 / W));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <unsigned W>
__attribute__((target("ssse3"), always_inline)) inline void TransposeBlockShuffled(__m128i* v) {
  if constexpr (W == 4) {
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i t2 = _mm_unpacklo_epi32(v[2], v[3]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t2);
    v[1] = _mm_unpackhi_epi64(t0, t2);
    v[2] = _mm_unpacklo_epi64(t1, t3);
    v[3] = _mm_unpackhi_epi64(t1, t3);
  } else {
    __m128i t[8], u[8];
    for (unsigned q = 0; q < 4; ++q) {
      t[2 * q] = _mm_unpacklo_epi16(v[2 * q], v[2 * q + 1]);
      t[2 * q + 1] = _mm_unpackhi_epi16(v[2 * q], v[2 * q + 1]);
    }
    for (unsigned q = 0; q < 2; ++q) {
      u[4 * q] = _mm_unpacklo_epi32(t[4 * q], t[4 * q + 2]);
      u[4 * q + 1] = _mm_unpackhi_epi32(t[4 * q], t[4 * q + 2]);
      u[4 * q + 2] = _mm_unpacklo_epi32(t[4 * q + 1], t[4 * q + 3]);
      u[4 * q + 3] = _mm_unpackhi_epi32(t[4 * q + 1], t[4 * q + 3]);
    }
    for (unsigned q = 0; q < 4; ++q) {
      v[2 * q] = _mm_unpacklo_epi64(u[q], u[4 + q]);
      v[2 * q + 1] = _mm_unpackhi_epi64(u[q], u[4 + q]);
    }
  }
}

template <unsigned W>
__attribute__((target("ssse3"))) void TransposeEncodeShuffled(const std::uint8_t* in, std::size_t n,
                                                              std::uint8_t* out) {
  const __m128i shuffle = ElementShuffle<W>();
  for (std::size_t b = 0; b < n / 16; ++b) {
    __m128i v[W];
    for (unsigned t = 0; t < W; ++t)
      v[t] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (b * W + t) * 16)), shuffle);
    TransposeBlockShuffled<W>(v);
    for (unsigned k = 0; k < W; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * n + b * 16), v[k]);
  }
}

// The 8 x 8 bit matrix in each 64-bit half turned about its diagonal, as the
// plain loop's TransposeBits does to a word.
__attribute__((always_inline)) inline __m128i TransposeBits(__m128i x) {
  __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), _mm_set1_epi64x(0x00AA00AA00AA00AALL));
  x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
  t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), _mm_set1_epi64x(0x0000CCCC0000CCCCLL));
  x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
  t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), _mm_set1_epi64x(0x00000000F0F0F0F0LL));
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
}

// Bit planes in blocks of 128 elements (16 groups of 8): the elements' bytes are
// first sorted by their place in the element (a transpose of W), then each group's
// 8 bytes of one place are a bit matrix turned about its diagonal, and the 16
// groups' rows are sorted into their planes (a transpose of 8).
constexpr std::size_t kBitBlock = 128;

// The AVX2 loops that read or write many planes side by side (more streams than
// the processor's own prefetch follows) ask for each plane's bytes this far
// ahead, only where the plane goes on that far.
constexpr std::size_t kAhead = 512;
constexpr std::size_t kInputAhead = 2;

template <unsigned W>
std::size_t BitPlanesEncodeOf(const std::uint8_t* in, std::size_t n, std::size_t planeLength, std::uint8_t* planes) {
  alignas(16) std::uint8_t lanes[W * kBitBlock];
  const std::size_t blocks = n / kBitBlock;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* lane = in + b * kBitBlock * W;
    if (b + 4 * kInputAhead < blocks)
      for (std::size_t l = 0; l < kBitBlock * W; l += 64)
        _mm_prefetch(reinterpret_cast<const char*>(lane + 4 * kInputAhead * kBitBlock * W + l), _MM_HINT_T0);
    if constexpr (W > 1) {
      if constexpr (W == 2)
        TransposeEncodeOf<W>(lane, kBitBlock, lanes);
      else
        TransposeEncodeShuffled<W>(lane, kBitBlock, lanes);
      lane = lanes;
    }
    for (unsigned q = 0; q < W; ++q, lane += kBitBlock) {
      __m128i v[8], w[8];
      for (unsigned t = 0; t < 8; ++t)
        v[t] = TransposeBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lane + 16 * t)));
      for (unsigned r = 1; r < 8; r *= 2) {
        SplitRound<8>(v, w);
        std::memcpy(v, w, sizeof v);
      }
      for (unsigned r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + (8 * q + r) * planeLength + b * 16), v[r]);
    }
  }
  return blocks * 16;
}

template <unsigned W>
std::size_t BitPlanesDecodeOf(const std::uint8_t* planes, std::size_t n, std::size_t planeLength, std::uint8_t* out) {
  alignas(16) std::uint8_t lanes[W * kBitBlock];
  const std::size_t blocks = n / kBitBlock;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint8_t* lane = W > 1 ? lanes : out + b * kBitBlock;
    const bool ahead = b % 4 == 0 && b * 16 + kAhead < planeLength;
    for (unsigned q = 0; q < W; ++q) {
      __m128i v[8], w[8];
      for (unsigned r = 0; r < 8; ++r) {
        const std::uint8_t* row = planes + (8 * q + r) * planeLength + b * 16;
        if (ahead) _mm_prefetch(reinterpret_cast<const char*>(row + kAhead), _MM_HINT_T0);
        v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      }
      for (unsigned r = 1; r < 8; r *= 2) {
        JoinRound<8>(v, w);
        std::memcpy(v, w, sizeof v);
      }
      for (unsigned t = 0; t < 8; ++t)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lane + q * kBitBlock + 16 * t), TransposeBits(v[t]));
    }
    if constexpr (W > 1) TransposeDecodeOf<W>(lanes, kBitBlock, out + b * kBitBlock * W);
  }
  return blocks * 16;
}

// The AVX2 loops run two blocks side by side, the first in the low 128 bits of
// every vector and the second in the high 128 bits, so that each step is the
// SSE2 loop's step on both, and a plane's 16 bytes of the two blocks are one
// 32-byte store.
template <unsigned W>
__attribute__((target("avx2"), always_inline)) inline void SplitRound256(const __m256i* v, __m256i* next) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  for (unsigned t = 0; t < W / 2; ++t) {
    const __m256i a = v[2 * t];
    const __m256i b = v[2 * t + 1];
    next[t] = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    next[W / 2 + t] = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
  }
}

template <unsigned W>
__attribute__((target("avx2"), always_inline)) inline void JoinRound256(const __m256i* v, __m256i* next) {
  for (unsigned t = 0; t < W / 2; ++t) {
    next[2 * t] = _mm256_unpacklo_epi8(v[t], v[W / 2 + t]);
    next[2 * t + 1] = _mm256_unpackhi_epi8(v[t], v[W / 2 + t]);
  }
}

__attribute__((target("avx2"), always_inline)) inline __m256i LoadPair(const std::uint8_t* first,
                                                                       const std::uint8_t* second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

__attribute__((target("avx2"), always_inline)) inline void StorePair(std::uint8_t* first, std::uint8_t* second,
                                                                     __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"), always_inline)) inline __m256i TransposeBits256(__m256i x) {
  __m256i t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 7)), _mm256_set1_epi64x(0x00AA00AA00AA00AALL));
  x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 7)));
  t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 14)), _mm256_set1_epi64x(0x0000CCCC0000CCCCLL));
  x = _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 14)));
  t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 28)), _mm256_set1_epi64x(0x00000000F0F0F0F0LL));
  return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, 28)));
}

// The shuffled transpose above on two blocks side by side, one in each half.
template <unsigned W>
__attribute__((target("avx2"), always_inline)) inline void TransposeBlockShuffled256(__m256i* v) {
  if constexpr (W == 4) {
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(t0, t2);
    v[1] = _mm256_unpackhi_epi64(t0, t2);
    v[2] = _mm256_unpacklo_epi64(t1, t3);
    v[3] = _mm256_unpackhi_epi64(t1, t3);
  } else {
    __m256i t[8], u[8];
    for (unsigned q = 0; q < 4; ++q) {
      t[2 * q] = _mm256_unpacklo_epi16(v[2 * q], v[2 * q + 1]);
      t[2 * q + 1] = _mm256_unpackhi_epi16(v[2 * q], v[2 * q + 1]);
    }
    for (unsigned q = 0; q < 2; ++q) {
      u[4 * q] = _mm256_unpacklo_epi32(t[4 * q], t[4 * q + 2]);
      u[4 * q + 1] = _mm256_unpackhi_epi32(t[4 * q], t[4 * q + 2]);
      u[4 * q + 2] = _mm256_unpacklo_epi32(t[4 * q + 1], t[4 * q + 3]);
      u[4 * q + 3] = _mm256_unpackhi_epi32(t[4 * q + 1], t[4 * q + 3]);
    }
    for (unsigned q = 0; q < 4; ++q) {
      v[2 * q] = _mm256_unpacklo_epi64(u[q], u[4 + q]);
      v[2 * q + 1] = _mm256_unpackhi_epi64(u[q], u[4 + q]);
    }
  }
}

template <unsigned W>
__attribute__((target("avx2"))) std::size_t TransposeEncodeAvx2(const std::uint8_t* in, std::size_t n,
                                                                std::uint8_t* out,
                                                                const std::uint8_t* next = nullptr) {
  const std::size_t pairs = n / 32;
  const __m256i shuffle = _mm256_broadcastsi128_si256(ElementShuffle<W == 2 ? 4 : W>());
  for (std::size_t b = 0; b < pairs; ++b) {
    const bool ahead = W > 2 && b * 32 + kAhead < n;
    __m256i v[W], w[W];
    const std::uint8_t* block = in + b * 32 * W;
    // The input that follows (the next call's), asked for at the pace this
    // call reads its own.
    if (next != nullptr)
      for (unsigned l = 0; l < 32 * W; l += 64)
        _mm_prefetch(reinterpret_cast<const char*>(next + b * 32 * W + l), _MM_HINT_T0);
    for (unsigned t = 0; t < W; ++t) v[t] = LoadPair(block + t * 16, block + (W + t) * 16);
    if constexpr (W == 2) {
      SplitRound256<W>(v, w);
      std::memcpy(v, w, sizeof v);
    } else {
      for (unsigned t = 0; t < W; ++t) v[t] = _mm256_shuffle_epi8(v[t], shuffle);
      TransposeBlockShuffled256<W>(v);
    }
    for (unsigned k = 0; k < W; ++k) {
      if (ahead) _mm_prefetch(reinterpret_cast<const char*>(out + k * n + b * 32 + kAhead), _MM_HINT_T0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k * n + b * 32), v[k]);
    }
  }
  return pairs * 32;
}

template <unsigned W>
__attribute__((target("avx2"))) std::size_t TransposeDecodeAvx2(const std::uint8_t* planes, std::size_t n,
                                                                std::uint8_t* out) {
  const std::size_t pairs = n / 32;
  for (std::size_t b = 0; b < pairs; ++b) {
    __m256i v[W], w[W];
    for (unsigned k = 0; k < W; ++k)
      v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes + k * n + b * 32));
    for (unsigned r = 1; r < W; r *= 2) {
      JoinRound256<W>(v, w);
      std::memcpy(v, w, sizeof v);
    }
    std::uint8_t* block = out + b * 32 * W;
    for (unsigned t = 0; t < W; ++t) StorePair(block + t * 16, block + (W + t) * 16, v[t]);
  }
  return pairs * 32;
}

template <unsigned W>
__attribute__((target("avx2"))) std::size_t BitPlanesEncodeAvx2(const std::uint8_t* in, std::size_t n,
                                                                std::size_t planeLength, std::uint8_t* planes) {
  alignas(32) std::uint8_t lanes[2 * W * kBitBlock];
  const std::size_t pairs = n / (2 * kBitBlock);
  for (std::size_t b = 0; b < pairs; ++b) {
    const bool ahead = b * 32 + kAhead < planeLength;
    const std::uint8_t* lane = in + b * 2 * kBitBlock * W;
    // With 8W planes being written, the processor's own prefetch of the
    // input falls behind: each step asks for the input of a later step.
    if (b + kInputAhead < pairs)
      for (std::size_t l = 0; l < 2 * kBitBlock * W; l += 64)
        _mm_prefetch(reinterpret_cast<const char*>(lane + kInputAhead * 2 * kBitBlock * W + l), _MM_HINT_T0);
    if constexpr (W > 1) {
      TransposeEncodeAvx2<W>(lane, 2 * kBitBlock, lanes);
      lane = lanes;
    }
    for (unsigned q = 0; q < W; ++q, lane += 2 * kBitBlock) {
      __m256i v[8], w[8];
      for (unsigned t = 0; t < 8; ++t) v[t] = TransposeBits256(LoadPair(lane + 16 * t, lane + kBitBlock + 16 * t));
      for (unsigned r = 1; r < 8; r *= 2) {
        SplitRound256<8>(v, w);
        std::memcpy(v, w, sizeof v);
      }
      for (unsigned r = 0; r < 8; ++r) {
        std::uint8_t* row = planes + (8 * q + r) * planeLength + b * 32;
        if (ahead) _mm_prefetch(reinterpret_cast<const char*>(row + kAhead), _MM_HINT_T0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), v[r]);
      }
    }
  }
  return pairs * 32;
}

template <unsigned W>
__attribute__((target("avx2"))) std::size_t BitPlanesDecodeAvx2(const std::uint8_t* planes, std::size_t n,
                                                                std::size_t planeLength, std::uint8_t* out) {
  alignas(32) std::uint8_t lanes[2 * W * kBitBlock];
  const std::size_t pairs = n / (2 * kBitBlock);
  for (std::size_t b = 0; b < pairs; ++b) {
    const bool ahead = b * 32 + kAhead < planeLength;
    std::uint8_t* lane = W > 1 ? lanes : out + b * 2 * kBitBlock;
    for (unsigned q = 0; q < W; ++q) {
      __m256i v[8], w[8];
      for (unsigned r = 0; r < 8; ++r) {
        const std::uint8_t* row = planes + (8 * q + r) * planeLength + b * 32;
        if (ahead) _mm_prefetch(reinterpret_cast<const char*>(row + kAhead), _MM_HINT_T0);
        v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
      }
      for (unsigned r = 1; r < 8; r *= 2) {
        JoinRound256<8>(v, w);
        std::memcpy(v, w, sizeof v);
      }
      std::uint8_t* l = lane + q * 2 * kBitBlock;
      for (unsigned t = 0; t < 8; ++t) StorePair(l + 16 * t, l + kBitBlock + 16 * t, TransposeBits256(v[t]));
    }
    if constexpr (W > 1) TransposeDecodeAvx2<W>(lanes, 2 * kBitBlock, out + b * 2 * kBitBlock * W);
  }
  return pairs * 32;
}

// The SSE2 loop after the AVX2 loop, for a last single block.
template <unsigned W>
std::size_t BitPlanesEncodeAny(const std::uint8_t* in, std::size_t n, std::size_t planeLength, bool wide,
                               std::uint8_t* planes) {
  const std::size_t done = wide ? BitPlanesEncodeAvx2<W>(in, n, planeLength, planes) : 0;
  return done + BitPlanesEncodeOf<W>(in + done * 8 * W, n - done * 8, planeLength, planes + done);
}

template <unsigned W>
std::size_t BitPlanesDecodeAny(const std::uint8_t* planes, std::size_t n, std::size_t planeLength, bool wide,
                               std::uint8_t* out) {
  const std::size_t done = wide ? BitPlanesDecodeAvx2<W>(planes, n, planeLength, out) : 0;
  return done + BitPlanesDecodeOf<W>(planes + done, n - done * 8, planeLength, out + done * 8 * W);
}

// Transposes whose planes are `n` bytes apart: the AVX2 loop, then the SSE2
// loop's one block of 16 that may be left.
// Transposes of 4 and 8 bytes write each chunk's planes into a buffer in the
// first-level cache, then each plane's part of the chunk to its place in one
// run of whole cache lines, rather than W streams of 32 bytes at a time.
constexpr std::size_t kTransposeChunk = 1024;

template <unsigned W>
__attribute__((target("avx2"))) std::size_t TransposeEncodeChunks(const std::uint8_t* in, std::size_t n,
                                                                  std::uint8_t* out) {
  alignas(64) std::uint8_t chunk[W * kTransposeChunk];
  std::size_t c = 0;
  for (; c + kTransposeChunk <= n; c += kTransposeChunk) {
    const bool more = c + 2 * kTransposeChunk <= n;
    TransposeEncodeAvx2<W>(in + c * W, kTransposeChunk, chunk, more ? in + (c + kTransposeChunk) * W : nullptr);
    for (unsigned k = 0; k < W; ++k) {
      const std::uint8_t* from = chunk + k * kTransposeChunk;
      std::uint8_t* to = out + k * n + c;
      for (std::size_t j = 0; j < kTransposeChunk; j += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(from + j)));
    }
  }
  return c;
}

// The same with the SSSE3 loop.
template <unsigned W>
std::size_t TransposeEncodeChunksNarrow(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  alignas(64) std::uint8_t chunk[W * kTransposeChunk];
  std::size_t c = 0;
  for (; c + kTransposeChunk <= n; c += kTransposeChunk) {
    if (c + 2 * kTransposeChunk <= n)
      for (std::size_t l = 0; l < W * kTransposeChunk; l += 64)
        _mm_prefetch(reinterpret_cast<const char*>(in + (c + kTransposeChunk) * W + l), _MM_HINT_T0);
    TransposeEncodeShuffled<W>(in + c * W, kTransposeChunk, chunk);
    for (unsigned k = 0; k < W; ++k) {
      const std::uint8_t* from = chunk + k * kTransposeChunk;
      std::uint8_t* to = out + k * n + c;
      for (std::size_t j = 0; j < kTransposeChunk; j += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), _mm_load_si128(reinterpret_cast<const __m128i*>(from + j)));
    }
  }
  return c;
}

template <unsigned W>
std::size_t TransposeEncodeAny(const std::uint8_t* in, std::size_t n, bool wide, std::uint8_t* out) {
  std::size_t done = 0;
  if constexpr (W > 2)
    done = wide ? TransposeEncodeChunks<W>(in, n, out) : TransposeEncodeChunksNarrow<W>(in, n, out);
  else
    done = wide ? TransposeEncodeAvx2<W>(in, n, out) : 0;
  const std::size_t blocks = n / 16;
  for (std::size_t b = done / 16; b < blocks; ++b) {
    __m128i v[W], w[W];
    for (unsigned t = 0; t < W; ++t) v[t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (b * W + t) * 16));
    for (unsigned r = 1; r < W; r *= 2) {
      SplitRound<W>(v, w);
      std::memcpy(v, w, sizeof v);
    }
    for (unsigned k = 0; k < W; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * n + b * 16), v[k]);
  }
  return blocks * 16;
}

template <unsigned W>
std::size_t TransposeDecodeAny(const std::uint8_t* planes, std::size_t n, bool wide, std::uint8_t* out) {
  std::size_t done = wide ? TransposeDecodeAvx2<W>(planes, n, out) : 0;
  const std::size_t blocks = n / 16;
  for (std::size_t b = done / 16; b < blocks; ++b) {
    __m128i v[W], w[W];
    for (unsigned k = 0; k < W; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes + k * n + b * 16));
    for (unsigned r = 1; r < W; r *= 2) {
      JoinRound<W>(v, w);
      std::memcpy(v, w, sizeof v);
    }
    for (unsigned t = 0; t < W; ++t) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (b * W + t) * 16), v[t]);
  }
  return blocks * 16;
}

// Branch ARM64 on four instructions a step: both conversions are made in every
// lane and the lane keeps the one its instruction calls for (the two kinds
// exclude each other) when its offset is near, or itself.
template <bool Decode>
std::size_t Arm64OfFrom(const std::uint8_t* in, std::size_t n, std::size_t from, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i opcodeMask = _mm_set1_epi32(static_cast<int>(0xFC000000u));
  const __m128i call = _mm_set1_epi32(static_cast<int>(0x94000000u));
  const __m128i callHalf = _mm_set1_epi32(0x00200000);
  const __m128i callHigh = _mm_set1_epi32(0x03C00000);
  const __m128i imm22 = _mm_set1_epi32(0x003FFFFF);
  const __m128i adrpMask = _mm_set1_epi32(static_cast<int>(0x9F000000u));
  const __m128i adrp = _mm_set1_epi32(static_cast<int>(0x90000000u));
  const __m128i adrpKeep = _mm_set1_epi32(static_cast<int>(0x9F00001Fu));
  const __m128i low2 = _mm_set1_epi32(3);
  const __m128i imm19 = _mm_set1_epi32(0x7FFFF);
  const __m128i pageHalf = _mm_set1_epi32(0x00010000);
  const __m128i pageHigh = _mm_set1_epi32(0x001E0000);
  const __m128i imm17 = _mm_set1_epi32(0x0001FFFF);
  __m128i pc = _mm_add_epi32(lanes, _mm_set1_epi32(static_cast<int>(from / 4)));
  std::size_t i = from;
  for (; i + 16 <= n; i += 16, pc = _mm_add_epi32(pc, four)) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Four words none of which is a BL or an ADRP are copied as they are.
    const __m128i kinds = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(x, opcodeMask), call),
                                       _mm_cmpeq_epi32(_mm_and_si128(x, adrpMask), adrp));
    if (_mm_movemask_epi8(kinds) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
      continue;
    }
    const __m128i isCall =
        _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(x, opcodeMask), call),
                      _mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(x, callHalf), callHigh), zero));
    const __m128i target = _mm_and_si128(Decode ? _mm_sub_epi32(x, pc) : _mm_add_epi32(x, pc), imm22);
    const __m128i signedTarget =
        _mm_or_si128(target, _mm_and_si128(_mm_sub_epi32(zero, _mm_and_si128(target, callHalf)), callHigh));
    const __m128i called = _mm_or_si128(_mm_and_si128(x, opcodeMask), signedTarget);
    const __m128i page = _mm_srli_epi32(pc, 10);
    const __m128i field = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 29), low2),
                                       _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(x, 5), imm19), 2));
    const __m128i isAdrp =
        _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(x, adrpMask), adrp),
                      _mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(field, pageHalf), pageHigh), zero));
    const __m128i low = _mm_and_si128(Decode ? _mm_sub_epi32(field, page) : _mm_add_epi32(field, page), imm17);
    const __m128i moved =
        _mm_or_si128(low, _mm_and_si128(_mm_sub_epi32(zero, _mm_and_si128(low, pageHalf)), pageHigh));
    const __m128i paged = _mm_or_si128(
        _mm_and_si128(x, adrpKeep),
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(moved, low2), 29), _mm_slli_epi32(_mm_srli_epi32(moved, 2), 5)));
    const __m128i y =
        _mm_or_si128(_mm_and_si128(isCall, called),
                     _mm_or_si128(_mm_and_si128(isAdrp, paged), _mm_andnot_si128(_mm_or_si128(isCall, isAdrp), x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
  }
  return i;
}

// The same on eight instructions a step.
template <bool Decode>
__attribute__((target("avx2"))) std::size_t Arm64OfAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i four = _mm256_set1_epi32(8);
  const __m256i opcodeMask = _mm256_set1_epi32(static_cast<int>(0xFC000000u));
  const __m256i call = _mm256_set1_epi32(static_cast<int>(0x94000000u));
  const __m256i callHalf = _mm256_set1_epi32(0x00200000);
  const __m256i callHigh = _mm256_set1_epi32(0x03C00000);
  const __m256i imm22 = _mm256_set1_epi32(0x003FFFFF);
  const __m256i adrpMask = _mm256_set1_epi32(static_cast<int>(0x9F000000u));
  const __m256i adrp = _mm256_set1_epi32(static_cast<int>(0x90000000u));
  const __m256i adrpKeep = _mm256_set1_epi32(static_cast<int>(0x9F00001Fu));
  const __m256i low2 = _mm256_set1_epi32(3);
  const __m256i imm19 = _mm256_set1_epi32(0x7FFFF);
  const __m256i pageHalf = _mm256_set1_epi32(0x00010000);
  const __m256i pageHigh = _mm256_set1_epi32(0x001E0000);
  const __m256i imm17 = _mm256_set1_epi32(0x0001FFFF);
  __m256i pc = lanes;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32, pc = _mm256_add_epi32(pc, four)) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i isCall =
        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(x, opcodeMask), call),
                      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_add_epi32(x, callHalf), callHigh), zero));
    const __m256i target = _mm256_and_si256(Decode ? _mm256_sub_epi32(x, pc) : _mm256_add_epi32(x, pc), imm22);
    const __m256i signedTarget =
        _mm256_or_si256(target, _mm256_and_si256(_mm256_sub_epi32(zero, _mm256_and_si256(target, callHalf)), callHigh));
    const __m256i called = _mm256_or_si256(_mm256_and_si256(x, opcodeMask), signedTarget);
    const __m256i page = _mm256_srli_epi32(pc, 10);
    const __m256i field = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 29), low2),
                                       _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(x, 5), imm19), 2));
    const __m256i isAdrp =
        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(x, adrpMask), adrp),
                      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_add_epi32(field, pageHalf), pageHigh), zero));
    const __m256i low = _mm256_and_si256(Decode ? _mm256_sub_epi32(field, page) : _mm256_add_epi32(field, page), imm17);
    const __m256i moved =
        _mm256_or_si256(low, _mm256_and_si256(_mm256_sub_epi32(zero, _mm256_and_si256(low, pageHalf)), pageHigh));
    const __m256i paged = _mm256_or_si256(
        _mm256_and_si256(x, adrpKeep),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(moved, low2), 29), _mm256_slli_epi32(_mm256_srli_epi32(moved, 2), 5)));
    const __m256i y =
        _mm256_or_si256(_mm256_and_si256(isCall, called),
                     _mm256_or_si256(_mm256_and_si256(isAdrp, paged), _mm256_andnot_si256(_mm256_or_si256(isCall, isAdrp), x)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
  }
  return i;
}


}  // namespace

std::size_t TransposeEncode(const std::uint8_t* elements, std::size_t n, unsigned width, std::uint8_t* planes) {
  if (width == 2) return TransposeEncodeAny<2>(elements, n, WideVectorLoops(), planes);
  if (width == 4) return TransposeEncodeAny<4>(elements, n, WideVectorLoops(), planes);
  if (width == 8) return TransposeEncodeAny<8>(elements, n, WideVectorLoops(), planes);
  return 0;
}

std::size_t TransposeDecode(const std::uint8_t* planes, std::size_t n, unsigned width, std::uint8_t* elements) {
  if (width == 2) return TransposeDecodeAny<2>(planes, n, WideVectorLoops(), elements);
  if (width == 4) return TransposeDecodeAny<4>(planes, n, WideVectorLoops(), elements);
  if (width == 8) return TransposeDecodeAny<8>(planes, n, WideVectorLoops(), elements);
  return 0;
}

std::size_t BitPlanesEncode(const std::uint8_t* elements, std::size_t n, unsigned width, std::size_t planeLength,
                            std::uint8_t* planes) {
  const bool wide = WideVectorLoops();
  if (width == 1) return BitPlanesEncodeAny<1>(elements, n, planeLength, wide, planes);
  if (width == 2) return BitPlanesEncodeAny<2>(elements, n, planeLength, wide, planes);
  if (width == 4) return BitPlanesEncodeAny<4>(elements, n, planeLength, wide, planes);
  if (width == 8) return BitPlanesEncodeAny<8>(elements, n, planeLength, wide, planes);
  return 0;
}

std::size_t BitPlanesDecode(const std::uint8_t* planes, std::size_t n, unsigned width, std::size_t planeLength,
                            std::uint8_t* elements) {
  const bool wide = WideVectorLoops();
  if (width == 1) return BitPlanesDecodeAny<1>(planes, n, planeLength, wide, elements);
  if (width == 2) return BitPlanesDecodeAny<2>(planes, n, planeLength, wide, elements);
  if (width == 4) return BitPlanesDecodeAny<4>(planes, n, planeLength, wide, elements);
  if (width == 8) return BitPlanesDecodeAny<8>(planes, n, planeLength, wide, elements);
  return 0;
}

std::size_t DeltaDecodeOrder(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width,
                             unsigned order, bool bigEndian, std::uint8_t* out) {
  switch (width) {
    case 1:
      return OrderDecode<1, false>(in, length, stride, 1, order, out);
    case 2:
      return bigEndian ? OrderDecode<2, true>(in, length, stride, 2, order, out)
                       : OrderDecode<2, false>(in, length, stride, 2, order, out);
    case 4:
      return bigEndian ? OrderDecode<4, true>(in, length, stride, 4, order, out)
                       : OrderDecode<4, false>(in, length, stride, 4, order, out);
    default:
      return bigEndian ? OrderDecode<8, true>(in, length, stride, 8, order, out)
                       : OrderDecode<8, false>(in, length, stride, 8, order, out);
  }
}

namespace {

// Appends the offsets base + j of the `bits` set bits j of `found`, in order.
// The first four are written whatever their number, so that a block with up
// to four opcodes takes no branch that depends on it. (The number comes from
// the vectors: a processor may lack the instruction that counts bits.)
__attribute__((always_inline)) inline std::size_t AppendOffsets(std::uint64_t found, std::size_t bits,
                                                               std::uint32_t base, std::uint32_t* offsets,
                                                               std::size_t count) {
  constexpr std::uint64_t kLast = std::uint64_t{1} << 63;
  std::uint32_t* to = offsets + count;
  for (int t = 0; t < 4; ++t) {
    to[t] = base + static_cast<std::uint32_t>(__builtin_ctzll(found | kLast));
    found &= found - 1;
  }
  for (to += 4; found != 0; found &= found - 1) *to++ = base + static_cast<std::uint32_t>(__builtin_ctzll(found));
  return count + bits;
}

std::size_t CallOrJumpOffsetsSse2(const std::uint8_t* bytes, std::size_t length, std::uint32_t* offsets,
                                  std::uint8_t* copy) {
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i opcode = _mm_set1_epi8(static_cast<char>(0xE8));
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; i += 64) {
    std::uint64_t found = 0;
    __m128i ones = _mm_setzero_si128();
    for (unsigned q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16 * q));
      if (copy != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i + 16 * q), v);
      const __m128i is = _mm_cmpeq_epi8(_mm_and_si128(v, high), opcode);
      ones = _mm_sub_epi8(ones, is);
      found |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(is))} << (16 * q);
    }
    const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
    const auto bits = static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_srli_si128(sums, 8))));
    count = AppendOffsets(found, bits, static_cast<std::uint32_t>(i), offsets, count);
  }
  return count;
}

__attribute__((target("avx2"))) std::size_t CallOrJumpOffsetsAvx2(const std::uint8_t* bytes, std::size_t length,
                                                                  std::uint32_t* offsets, std::uint8_t* copy) {
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xFE));
  const __m256i opcode = _mm256_set1_epi8(static_cast<char>(0xE8));
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32));
    if (copy != nullptr) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + i), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + i + 32), b);
    }
    const __m256i isA = _mm256_cmpeq_epi8(_mm256_and_si256(a, high), opcode);
    const __m256i isB = _mm256_cmpeq_epi8(_mm256_and_si256(b, high), opcode);
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(isA));
    const auto upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(isB));
    const __m256i sums =
        _mm256_sad_epu8(_mm256_sub_epi8(_mm256_setzero_si256(), _mm256_add_epi8(isA, isB)), _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const auto bits = static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_add_epi64(halves, _mm_srli_si128(halves, 8))));
    count = AppendOffsets(std::uint64_t{upper} << 32 | low, bits, static_cast<std::uint32_t>(i), offsets, count);
  }
  return count;
}

// Branch x86 on lanes of 32 bits, V one of the two vector types: the
// operands' new values and whether each is handled if visited, for the
// positions of 4 (SSSE3) or 8 (AVX2) opcodes at a time.
// (The one rule twice, as each width's instructions need their own target.)
#define ZELVO_X86_OPERANDS_OF(V, ops, v, at, converted, near)                                          \
  const V reversed = ops.Reverse(v);                                                                 \
  const V firstNear = ops.Near(Decode ? reversed : v);                                               \
  const V target = Decode ? ops.Wrap(ops.Sub(reversed, at)) : ops.Reverse(ops.Wrap(ops.Add(v, at))); \
  converted = ops.Or(ops.And(firstNear, target), ops.AndNot(firstNear, reversed));                   \
  near = ops.Or(firstNear, ops.Near(Decode ? v : reversed))

struct X86Lanes128 {
  __m128i half, mask, shift, swap;
  __attribute__((target("ssse3"), always_inline)) __m128i Reverse(__m128i x) const { return _mm_shuffle_epi8(x, swap); }
  __attribute__((target("ssse3"), always_inline)) __m128i Near(__m128i x) const {
    return _mm_cmpeq_epi32(_mm_srl_epi32(_mm_add_epi32(x, half), shift), _mm_setzero_si128());
  }
  __attribute__((always_inline)) __m128i Wrap(__m128i x) const {
    return _mm_sub_epi32(_mm_xor_si128(_mm_and_si128(x, mask), half), half);
  }
  __attribute__((always_inline)) static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  __attribute__((always_inline)) static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  __attribute__((always_inline)) static __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  __attribute__((always_inline)) static __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
  __attribute__((always_inline)) static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
};

struct X86Lanes256 {
  __m256i half, mask, swap;
  __m128i shift;
  __attribute__((target("avx2"), always_inline)) __m256i Reverse(__m256i x) const {
    return _mm256_shuffle_epi8(x, swap);
  }
  __attribute__((target("avx2"), always_inline)) __m256i Near(__m256i x) const {
    return _mm256_cmpeq_epi32(_mm256_srl_epi32(_mm256_add_epi32(x, half), shift), _mm256_setzero_si256());
  }
  __attribute__((target("avx2"), always_inline)) __m256i Wrap(__m256i x) const {
    return _mm256_sub_epi32(_mm256_xor_si256(_mm256_and_si256(x, mask), half), half);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i Add(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i Sub(__m256i a, __m256i b) {
    return _mm256_sub_epi32(a, b);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i And(__m256i a, __m256i b) {
    return _mm256_and_si256(a, b);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i AndNot(__m256i a, __m256i b) {
    return _mm256_andnot_si256(a, b);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i Or(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
  }
};

__attribute__((always_inline)) inline std::uint32_t OperandAt(const std::uint8_t* bytes, std::uint32_t offset) {
  std::uint32_t v;
  std::memcpy(&v, bytes + offset + 1, 4);
  return v;
}

template <bool Decode>
__attribute__((target("ssse3"))) void X86OperandsSsse3(const std::uint8_t* bytes, std::uint32_t first,
                                                       const std::uint32_t* offsets, std::size_t count, unsigned k,
                                                       std::uint32_t* converted, std::uint32_t* near) {
  const std::uint32_t half = std::uint32_t{1} << k;
  const X86Lanes128 ops{_mm_set1_epi32(static_cast<int>(half)),
                        _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>((std::uint64_t{2} << k) - 1))),
                        _mm_cvtsi32_si128(static_cast<int>(k + 1)),
                        _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)};
  const __m128i base = _mm_set1_epi32(static_cast<int>(first + 5));
  for (std::size_t t = 0; t < count; t += 4) {
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + t));
    const __m128i v = _mm_setr_epi32(
        static_cast<int>(OperandAt(bytes, offsets[t])), static_cast<int>(OperandAt(bytes, offsets[t + 1])),
        static_cast<int>(OperandAt(bytes, offsets[t + 2])), static_cast<int>(OperandAt(bytes, offsets[t + 3])));
    const __m128i at = _mm_add_epi32(o, base);
    __m128i c, n;
    ZELVO_X86_OPERANDS_OF(__m128i, ops, v, at, c, n);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(converted + t), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near + t), n);
  }
}

template <bool Decode>
__attribute__((target("avx2"))) void X86OperandsAvx2(const std::uint8_t* bytes, std::uint32_t first,
                                                     const std::uint32_t* offsets, std::size_t count, unsigned k,
                                                     std::uint32_t* converted, std::uint32_t* near) {
  const std::uint32_t half = std::uint32_t{1} << k;
  const X86Lanes256 ops{
      _mm256_set1_epi32(static_cast<int>(half)),
      _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>((std::uint64_t{2} << k) - 1))),
      _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15,
                       14, 13, 12),
      _mm_cvtsi32_si128(static_cast<int>(k + 1))};
  const __m256i base = _mm256_set1_epi32(static_cast<int>(first + 5));
  const int* operands = reinterpret_cast<const int*>(bytes + 1);
  for (std::size_t t = 0; t < count; t += 8) {
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + t));
    const __m256i v = _mm256_i32gather_epi32(operands, o, 1);
    const __m256i at = _mm256_add_epi32(o, base);
    __m256i c, n;
    ZELVO_X86_OPERANDS_OF(__m256i, ops, v, at, c, n);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(converted + t), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(near + t), n);
  }
}

#undef ZELVO_X86_OPERANDS_OF

}  // namespace

void BranchX86Operands(const std::uint8_t* bytes, std::uint32_t first, const std::uint32_t* offsets,
                       std::size_t count, unsigned k, bool decode, std::uint32_t* converted, std::uint32_t* near) {
  if (WideVectorLoops()) {
    (decode ? X86OperandsAvx2<true> : X86OperandsAvx2<false>)(bytes, first, offsets, count, k, converted, near);
  } else {
    (decode ? X86OperandsSsse3<true> : X86OperandsSsse3<false>)(bytes, first, offsets, count, k, converted, near);
  }
}

std::size_t CallOrJumpOffsets(const std::uint8_t* bytes, std::size_t length, std::uint32_t* offsets,
                              std::uint8_t* copy) {
  return WideVectorLoops() ? CallOrJumpOffsetsAvx2(bytes, length, offsets, copy)
                           : CallOrJumpOffsetsSse2(bytes, length, offsets, copy);
}

// The AVX2 loop, then the SSE2 loop's one step of 16 bytes that may be left.
template <bool Decode>
std::size_t Arm64Any(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const std::size_t done = WideVectorLoops() ? Arm64OfAvx2<Decode>(in, n, out) : 0;
  return Arm64OfFrom<Decode>(in, n, done, out);
}

std::size_t Arm64Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) { return Arm64Any<false>(in, n, out); }
std::size_t Arm64Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) { return Arm64Any<true>(in, n, out); }

std::size_t XorEncode(const std::uint8_t* in, std::size_t length, std::size_t stride, std::uint8_t* out) {
  return StrideEncode<0, false>(in, length, stride, 1, out);
}

std::size_t XorDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, std::uint8_t* out) {
  return StrideDecode<0, false>(in, length, stride, 1, out);
}

std::size_t DeltaEncode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, bool bigEndian,
                        std::uint8_t* out) {
  return bigEndian ? DeltaOf<false, true>(in, length, stride, width, out)
                   : DeltaOf<false, false>(in, length, stride, width, out);
}

std::size_t DeltaDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, bool bigEndian,
                        std::uint8_t* out) {
  return bigEndian ? DeltaOf<true, true>(in, length, stride, width, out)
                   : DeltaOf<true, false>(in, length, stride, width, out);
}
}  // namespace zelvo::transform::simd

#endif
