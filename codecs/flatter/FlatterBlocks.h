// Shared helpers of the Flatter and Eliminator loops: whole-word loads, output
// written once through a small staging block, and the x86 vector units present.
//
// A payload vector sized up front is zero-filled before the codec writes its real
// bytes, which costs a whole extra pass over memory. The byte-wise transforms
// instead reserve the payload once and append each computed block from a staging
// buffer that stays in the first-level cache, so every output byte is written once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/CodecTypes.h"
#include "core/CpuPaths.h"
#include "core/X86Intrinsics.h"

// ZELVO_FLATTER_PORTABLE builds the portable loops only (to test them on x86 too).
#if ZELVO_X86_INTRINSICS && !defined(ZELVO_FLATTER_PORTABLE)
#define ZELVO_FLATTER_X86 1
#endif

namespace zelvo::flatter {

static_assert(std::endian::native == std::endian::little, "the word-wide loops read bytes as little-endian words");

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline void Store64(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

// Bytes of one staging block: a multiple of 48, 56 and 64 so that every vector
// step of the transforms fits a whole number of times.
inline constexpr std::size_t kStageBytes = 64 * 3 * 7 * 8;  // 10,752

inline void AppendBlock(Bytes& out, const std::uint8_t* p, std::size_t length) { out.insert(out.end(), p, p + length); }

#if ZELVO_FLATTER_X86
// True when the processor has SSSE3 (byte shuffles) and ZELVO_CPU_PATHS does not
// ask for the plain loops.
inline bool HasSsse3() { return CpuUsesSsse3(); }
#endif

// Seven-bit fields k = 0 ... 7 of a 56-bit mask, each moved into byte k (bit 7 of
// every byte 0): the mask is halved into 28-bit, 14-bit and 7-bit fields in turn.
inline std::uint64_t SplitSevens(std::uint64_t mask) {
  std::uint64_t x = (mask & 0x000000000FFFFFFFull) | ((mask & 0x00FFFFFFF0000000ull) << 4);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x0FFFC0000FFFC000ull) << 2);
  return (x & 0x007F007F007F007Full) | ((x & 0x3F803F803F803F80ull) << 1);
}

// The inverse: bits 0 ... 6 of bytes 0 ... 7 joined into one 56-bit mask.
inline std::uint64_t JoinSevens(std::uint64_t bytes) {
  std::uint64_t x = bytes & 0x7F7F7F7F7F7F7F7Full;
  x = (x & 0x007F007F007F007Full) | ((x & 0x7F007F007F007F00ull) >> 1);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
  return (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
}

#if ZELVO_FLATTER_X86
// Byte j of the result is 0xFF when bit j of `bits` is set.
inline __m128i BitsToBytes(unsigned bits) {
  const __m128i select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
  __m128i spread = _mm_cvtsi32_si128(static_cast<int>(bits & 0xFFFFu));
  spread = _mm_unpacklo_epi8(spread, spread);   // l l h h
  spread = _mm_unpacklo_epi16(spread, spread);  // l x4, h x4
  spread = _mm_unpacklo_epi32(spread, spread);  // l x8, h x8
  return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

// For each 8-bit mask of lanes to keep, the indexes of the kept lanes in order (the
// rest 0x80, which gives zero bytes past the kept ones).
struct LaneCompact {
  std::array<std::array<std::uint8_t, 16>, 256> lanes{};
  std::array<std::uint8_t, 256> size{};
};
inline constexpr LaneCompact kLaneCompact = [] {
  LaneCompact table{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned k = 0;
    for (unsigned j = 0; j < 8; ++j)
      if (((keep >> j) & 1u) != 0) table.lanes[keep][k++] = static_cast<std::uint8_t>(j);
    for (; k < 16; ++k) table.lanes[keep][k] = 0x80;
    table.size[keep] = static_cast<std::uint8_t>(std::popcount(keep));
  }
  return table;
}();

// For each 8-bit mask of lanes that take a prefix, the shuffle that puts lane 8 + j
// in front of lane j for every lane j in the mask (lanes 0 ... 7 hold eight bytes,
// lanes 8 ... 15 the byte each would carry in front of it), the rest 0x80 (zero
// bytes, which the next store overwrites); and the lanes that shuffle gives (8
// plus the prefixes). Flat Less Than X puts its flags in front of the group
// openings with it, Flatter X its length bytes in front of the run starts.
struct LanePrefixes {
  std::array<std::array<std::uint8_t, 16>, 256> lanes{};
  std::array<std::uint8_t, 256> size{};
};
inline constexpr LanePrefixes kLanePrefixes = [] {
  LanePrefixes table{};
  for (unsigned starts = 0; starts < 256; ++starts) {
    unsigned k = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if (((starts >> j) & 1u) != 0) table.lanes[starts][k++] = static_cast<std::uint8_t>(8 + j);
      table.lanes[starts][k++] = static_cast<std::uint8_t>(j);
    }
    for (; k < 16; ++k) table.lanes[starts][k] = 0x80;
    table.size[starts] = static_cast<std::uint8_t>(8 + std::popcount(starts));
  }
  return table;
}();

// Packs the lanes of `values` whose bit is set in the 16-bit `keep` into out[o ...],
// eight lanes at a time, and returns the new o. Each of the two eight-byte stores
// writes up to eight bytes past the kept ones; the caller's output has room.
__attribute__((target("ssse3"))) inline std::size_t StoreKeptLanes(std::uint8_t* out, std::size_t o, __m128i values,
                                                                  unsigned keep) {
  const unsigned keepLow = keep & 0xFFu;
  const unsigned keepHigh = (keep >> 8) & 0xFFu;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o),
                   _mm_shuffle_epi8(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                kLaneCompact.lanes[keepLow].data()))));
  o += kLaneCompact.size[keepLow];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o),
                   _mm_shuffle_epi8(_mm_unpackhi_epi64(values, values),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                        kLaneCompact.lanes[keepHigh].data()))));
  return o + kLaneCompact.size[keepHigh];
}
#endif

// Index of the first byte at or above `x` in [from, n), or n; sixteen bytes are
// looked at per compare, never past n.
inline std::size_t FindAtOrAbove(const std::uint8_t* p, std::size_t from, std::size_t n, unsigned x) {
#if ZELVO_FLATTER_X86
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  for (; n - from >= 16; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    // limit - v saturates to 0 exactly for v >= limit
    const auto high =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(limit, v), _mm_setzero_si128())));
    if (high != 0) return from + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  while (from < n && p[from] < x) ++from;
  return from;
}

// Index of the first byte below `x` in [from, n), or n.
inline std::size_t FindBelow(const std::uint8_t* p, std::size_t from, std::size_t n, unsigned x) {
#if ZELVO_FLATTER_X86
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  for (; n - from >= 16; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const auto low =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(limit, v), _mm_setzero_si128()))) ^
        0xFFFFu;
    if (low != 0) return from + static_cast<std::size_t>(std::countr_zero(low));
  }
#endif
  while (from < n && p[from] >= x) ++from;
  return from;
}

// Copies the bytes below `x` from p[from ...] to out[o ...] up to the first byte at
// or above `x` (or n) and returns its index; `o` advances by the bytes copied.
// Where sixteen bytes remain it copies them as one vector, so out needs sixteen
// bytes of room past the copied stretch.
inline std::size_t CopyBelow(const std::uint8_t* p, std::size_t from, std::size_t n, unsigned x, std::uint8_t* out,
                             std::size_t& o) {
#if ZELVO_FLATTER_X86
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  for (; n - from >= 16; from += 16, o += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
    const auto high =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(limit, v), _mm_setzero_si128())));
    if (high != 0) {
      const auto stretch = static_cast<std::size_t>(std::countr_zero(high));
      o += stretch;
      return from + stretch;
    }
  }
#endif
  const std::size_t end = FindAtOrAbove(p, from, n, x);
  std::memcpy(out + o, p + from, end - from);
  o += end - from;
  return end;
}

// out[j] = src[j] + delta (mod 256) for j < length. Sixteen bytes per vector while
// `readable` (bytes that exist from src on) allows it; the vector stores may write
// up to fifteen bytes past length, so out needs that room.
inline void CopyShifted(const std::uint8_t* src, std::size_t length, std::size_t readable, std::uint8_t delta,
                        std::uint8_t* out) {
  std::size_t j = 0;
#if ZELVO_FLATTER_X86
  const __m128i d = _mm_set1_epi8(static_cast<char>(delta));
  for (; j < length && readable - j >= 16; j += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j)), d));
#else
  static_cast<void>(readable);
#endif
  for (; j < length; ++j) out[j] = static_cast<std::uint8_t>(src[j] + delta);
}

}  // namespace zelvo::flatter
