// The x86 loops of Separator: the split of the input into its two streams and
// their merge, by byte shuffles (SSSE3, AVX2) or by pext and pdep (BMI2). Every
// loop gives the bytes the plain loops of Separator.cpp give; X86SplitStreams and
// X86MergeStreams pick one for the mode of a call (core/CpuPaths).
#include "codecs/bytes/SeparatorParts.h"

#if ZELVO_X86_INTRINSICS

#include <array>
#include <cstring>

#include "core/CpuPaths.h"

namespace zelvo::separator {

namespace {

// The shuffles of the split without pext: for every top-bit byte of 8 input bytes
// (bit t: byte t is high), the places of its low bytes in order (bytes 0 ... 7 of
// the entry) and of its high bytes in order (bytes 8 ... 15); places past the
// count read as zero.
struct alignas(16) SplitShuffle {
  std::uint8_t places[16];
};
constexpr std::array<SplitShuffle, 256> kSplitShuffles = [] {
  std::array<SplitShuffle, 256> t{};
  for (std::uint32_t m = 0; m < 256; ++m) {
    std::uint32_t lows = 0, highs = 0;
    for (std::uint32_t k = 0; k < 16; ++k) t[m].places[k] = 0x80;
    for (std::uint32_t k = 0; k < 8; ++k) {
      if ((m >> k) & 1) {
        t[m].places[8 + highs++] = static_cast<std::uint8_t>(k);
      } else {
        t[m].places[lows++] = static_cast<std::uint8_t>(k);
      }
    }
  }
  return t;
}();

// The number of set bits of every byte value.
constexpr std::array<std::uint8_t, 256> kBitsOfByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::uint32_t m = 0; m < 256; ++m)
    for (std::uint32_t k = 0; k < 8; ++k) t[m] = static_cast<std::uint8_t>(t[m] + ((m >> k) & 1));
  return t;
}();

// One half of a split step: the 8 bytes of `v` that `add` points the places at
// (0 or 8), by their top bits `m`; returns the number of high bytes.
__attribute__((target("ssse3"), always_inline)) inline std::size_t SplitHalfSsse3(__m128i v, std::uint32_t m,
                                                                                  __m128i add, std::uint8_t* l,
                                                                                  std::uint8_t* h) {
  const __m128i clearHighTops = _mm_set_epi64x(0x7F7F7F7F7F7F7F7FLL, -1);
  const __m128i places = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kSplitShuffles[m].places)), add);
  const __m128i parts = _mm_and_si128(_mm_shuffle_epi8(v, places), clearHighTops);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(l), parts);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(h), _mm_unpackhi_epi64(parts, parts));
  return static_cast<std::size_t>(kBitsOfByte[m]);
}

// One step of 8 bytes whose top bits are `m`, writing only what the streams
// still hold.
__attribute__((target("ssse3"), always_inline)) inline void SplitEightSsse3(const std::uint8_t* p, std::uint32_t m,
                                                                            std::uint8_t* low, std::size_t lowCount,
                                                                            std::size_t& li, std::uint8_t* high,
                                                                            std::size_t highCount, std::size_t& hi) {
  const std::size_t highs = kBitsOfByte[m];
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  if (lowCount - li >= 8 && highCount - hi >= 8) {
    SplitHalfSsse3(v, m, _mm_setzero_si128(), low + li, high + hi);
  } else {
    alignas(16) std::uint8_t lows8[8];
    alignas(16) std::uint8_t highs8[8];
    SplitHalfSsse3(v, m, _mm_setzero_si128(), lows8, highs8);
    std::memcpy(low + li, lows8, 8 - highs);
    std::memcpy(high + hi, highs8, highs);
  }
  li += 8 - highs;
  hi += highs;
}

// Sixteen bytes per step: each half of the bytes is shuffled into its low bytes
// (the low 8 bytes of the register) and its high bytes (the upper 8), which are
// stored as whole words at the two streams' places. The streams are written 8
// bytes at a time only while 64 bytes of both are left in the block's steps;
// after that a step of 8 bytes writes only what the streams still hold.
// (Built twice: for SSSE3, and for AVX2, where the same steps take three-operand
// instructions.)
__attribute__((target("ssse3"), always_inline)) inline void SplitStreamsShuffled(const std::uint8_t* b, std::size_t n,
                                                                                 std::uint8_t* low,
                                                                                 std::size_t lowCount,
                                                                                 std::uint8_t* high,
                                                                                 std::size_t highCount) {
  const __m128i eight = _mm_set1_epi8(8);
  std::size_t li = 0;
  std::size_t hi = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const std::uint64_t top = TopBits64(b + i);
    if (lowCount - li >= 64) {
      if (top == 0) {  // 64 low bytes are copied whole
        std::memcpy(low + li, b + i, 64);
        li += 64;
        continue;
      }
      if (highCount - hi >= 64) {
        for (std::size_t k = 0; k < 64; k += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k));
          const auto m = static_cast<std::uint32_t>(top >> k);
          std::size_t highs = SplitHalfSsse3(v, m & 0xFF, _mm_setzero_si128(), low + li, high + hi);
          li += 8 - highs;
          hi += highs;
          highs = SplitHalfSsse3(v, (m >> 8) & 0xFF, eight, low + li, high + hi);
          li += 8 - highs;
          hi += highs;
        }
        continue;
      }
    }
    for (std::size_t k = 0; k < 64; k += 8)
      SplitEightSsse3(b + i + k, static_cast<std::uint32_t>((top >> k) & 0xFF), low, lowCount, li, high, highCount, hi);
  }
  for (; n - i >= 8; i += 8) {
    std::uint32_t m = 0;
    for (std::size_t t = 0; t < 8; ++t) m |= static_cast<std::uint32_t>(b[i + t] >> 7) << t;
    SplitEightSsse3(b + i, m, low, lowCount, li, high, highCount, hi);
  }
  for (; i < n; ++i) {
    const std::uint8_t v = b[i];
    if (IsLow(v)) {
      low[li++] = v;
    } else {
      high[hi++] = static_cast<std::uint8_t>(v ^ 0x80);
    }
  }
}

__attribute__((target("ssse3"))) void SplitStreamsSsse3(const std::uint8_t* b, std::size_t n, std::uint8_t* low,
                                                        std::size_t lowCount, std::uint8_t* high,
                                                        std::size_t highCount) {
  SplitStreamsShuffled(b, n, low, lowCount, high, highCount);
}

__attribute__((target("avx2"))) void SplitStreamsAvx2(const std::uint8_t* b, std::size_t n, std::uint8_t* low,
                                                      std::size_t lowCount, std::uint8_t* high, std::size_t highCount) {
  SplitStreamsShuffled(b, n, low, lowCount, high, highCount);
}

// Eight bytes per step: pext gathers the low bytes and the high bytes of a word.
// Each stream is written 8 bytes at a time only while 8 bytes of it are left, so
// neither reaches past its end (into the other stream, or another part's).
// One word of the split: pext gathers its low bytes and its high bytes. Called
// straight from the loop of the same target, so that it is inlined.
__attribute__((target("bmi2,popcnt"))) inline void SplitEightBmi2(const std::uint8_t* p, std::uint8_t* low,
                                                                  std::size_t lowCount, std::size_t& li,
                                                                  std::uint8_t* high, std::size_t highCount,
                                                                  std::size_t& hi) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  const std::uint64_t highMask = ((word >> 7) & kOnes) * 0xFF;
  const std::uint64_t lowPart = _pext_u64(word, ~highMask);
  const std::uint64_t highPart = _pext_u64(word & (kOnes * 0x7F), highMask);
  const auto lows = static_cast<std::size_t>(_mm_popcnt_u64(~highMask)) / 8;
  if (lowCount - li >= 8 && highCount - hi >= 8) [[likely]] {
    std::memcpy(low + li, &lowPart, 8);
    std::memcpy(high + hi, &highPart, 8);
  } else {
    std::memcpy(low + li, &lowPart, lowCount - li >= 8 ? 8 : lows);
    std::memcpy(high + hi, &highPart, highCount - hi >= 8 ? 8 : 8 - lows);
  }
  li += lows;
  hi += 8 - lows;
}

__attribute__((target("bmi2,popcnt"))) void SplitStreamsBmi2(const std::uint8_t* b, std::size_t n, std::uint8_t* low,
                                                             std::size_t lowCount, std::uint8_t* high,
                                                             std::size_t highCount) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::size_t li = 0;
  std::size_t hi = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    // 64 bytes of one kind are copied whole.
    const std::uint64_t top = TopBits64(b + i);
    if (top == 0 && lowCount - li >= 64) {
      std::memcpy(low + li, b + i, 64);
      li += 64;
    } else if (top == ~0ULL && highCount - hi >= 64) {
      for (std::size_t k = 0; k < 64; k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, b + i + k, 8);
        w &= kOnes * 0x7F;
        std::memcpy(high + hi + k, &w, 8);
      }
      hi += 64;
    } else {
      for (std::size_t k = 0; k < 64; k += 8) SplitEightBmi2(b + i + k, low, lowCount, li, high, highCount, hi);
    }
  }
  for (; n - i >= 8; i += 8) SplitEightBmi2(b + i, low, lowCount, li, high, highCount, hi);
  for (; i < n; ++i) {
    const std::uint8_t v = b[i];
    if (IsLow(v)) {
      low[li++] = v;
    } else {
      high[hi++] = static_cast<std::uint8_t>(v ^ 0x80);
    }
  }
}

// The shuffles of the merge without pdep: for every kind byte of 8 output bytes
// (bit t: byte t is high), the place each output byte takes in a register of the
// next 8 low bytes followed by the next 8 high bytes: t's low bytes before it, or
// 8 plus its high bytes before it.
constexpr std::array<std::uint64_t, 256> kMergeShuffles = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::uint32_t m = 0; m < 256; ++m) {
    std::uint32_t lows = 0, highs = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint64_t place = ((m >> k) & 1) ? 8 + highs++ : lows++;
      t[m] |= place << (8 * k);
    }
  }
  return t;
}();

// Eight output bytes per step: a shuffle of the next low and high bytes by the
// kind byte. Steps of whole words run while 64 bytes of both streams are left to
// read; the rest as MergeStreamsPortable does.
__attribute__((target("ssse3"))) void MergeStreamsSsse3(const std::uint64_t* starts, std::size_t total,
                                                        std::uint64_t carry, const std::uint8_t* low,
                                                        std::size_t lowReadable, const std::uint8_t* high,
                                                        std::size_t highCount, std::uint8_t* dst) {
  const __m128i tops = _mm_set1_epi8(static_cast<char>(0x80));
  std::size_t li = 0;
  std::size_t hi = 0;
  for (std::size_t j = 0; j * 64 < total; ++j) {
    const std::uint64_t kind = KindWord(starts[j], carry);
    carry = 0 - (kind >> 63);
    std::uint8_t* out = dst + j * 64;
    const bool whole = total - j * 64 >= 64;
    if (whole && kind == 0 && lowReadable - li >= 64) {
      std::memcpy(out, low + li, 64);
      li += 64;
      continue;
    }
    if (whole && kind == ~0ULL && highCount - hi >= 64) {
      for (std::size_t k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + hi + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(v, tops));
      }
      hi += 64;
      continue;
    }
    if (whole && lowReadable - li >= 64 && highCount - hi >= 64) {
      for (std::size_t g = 0; g < 8; ++g) {
        const auto m = static_cast<std::uint32_t>((kind >> (8 * g)) & 0xFF);
        const __m128i both =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + li)),
                               _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + hi)), tops));
        const __m128i places = _mm_cvtsi64_si128(static_cast<long long>(kMergeShuffles[m]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), _mm_shuffle_epi8(both, places));
        const std::size_t highs = kBitsOfByte[m];
        hi += highs;
        li += 8 - highs;
      }
      continue;
    }
    MergeByteByByte(kind, std::min<std::size_t>(total - j * 64, 64), low, li, high, hi, out);
  }
}

// Eight output bytes per step: pdep spreads the next low bytes and the next high
// bytes over the places their kind bits give. `dst` has 8 spare bytes after the
// output (or is followed by the next part); reads stop at the end of the payload.
__attribute__((target("bmi2,popcnt"))) void MergeStreamsBmi2(const std::uint64_t* starts, std::size_t total,
                                                             std::uint64_t carry, const std::uint8_t* low,
                                                             std::size_t lowReadable, const std::uint8_t* high,
                                                             std::size_t highCount, std::uint8_t* dst) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::size_t li = 0;
  std::size_t hi = 0;
  for (std::size_t j = 0; j * 64 < total; ++j) {
    const std::uint64_t kind = KindWord(starts[j], carry);
    carry = 0 - (kind >> 63);
    const std::size_t groups = (total - j * 64 < 64 ? total - j * 64 + 7 : 64) / 8;
    // 64 bytes of one kind move as a block.
    if (groups == 8 && kind == 0 && lowReadable - li >= 64) {
      std::memcpy(dst + j * 64, low + li, 64);
      li += 64;
      continue;
    }
    if (groups == 8 && kind == ~0ULL && highCount - hi >= 64) {
      for (std::size_t k = 0; k < 64; k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, high + hi + k, 8);
        w |= kTopBits;
        std::memcpy(dst + j * 64 + k, &w, 8);
      }
      hi += 64;
      continue;
    }
    for (std::size_t g = 0; g < groups; ++g) {
      const std::uint64_t bits = (kind >> (8 * g)) & 0xFF;
      const std::uint64_t highMask = _pdep_u64(bits, kOnes) * 0xFF;
      const std::uint64_t lowPart = _pdep_u64(Load8(low + li, lowReadable - li), ~highMask);
      const std::uint64_t highPart = _pdep_u64(Load8(high + hi, highCount - hi), highMask) | (highMask & kTopBits);
      const std::uint64_t word = lowPart | highPart;
      std::memcpy(dst + j * 64 + 8 * g, &word, 8);
      const auto highs = static_cast<std::size_t>(_mm_popcnt_u64(bits));
      hi += highs;
      li += 8 - highs;
    }
  }
}

}  // namespace

SplitStreamsLoop X86SplitStreams(bool fast) {
  if (fast) return SplitStreamsBmi2;
  if (CpuUsesAvx2()) return SplitStreamsAvx2;
  if (CpuUsesSsse3()) return SplitStreamsSsse3;
  return nullptr;
}

MergeStreamsLoop X86MergeStreams(bool fast) {
  if (fast) return MergeStreamsBmi2;
  if (CpuUsesSsse3()) return MergeStreamsSsse3;
  return nullptr;
}

}  // namespace zelvo::separator

#endif
