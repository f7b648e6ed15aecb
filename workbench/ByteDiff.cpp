#include "workbench/ByteDiff.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ByteIO.h"
#include "core/CpuPaths.h"

namespace zelvo {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kLowByteOfPair = 0x00FF00FF00FF00FFull;

// Bit 7 of each byte of the result is set where that byte of `x` is not zero;
// exact for every byte (no borrow runs from one byte into the next).
inline std::uint64_t NonZeroBytes(std::uint64_t x) { return (((x & kLow7) + kLow7) | x) & kHigh; }

inline std::uint64_t XorAt(const std::uint8_t* a, const std::uint8_t* b, std::size_t i) {
  return LoadLE64(a + i) ^ LoadLE64(b + i);
}

// The sum of the eight byte lanes of `lanes`.
inline std::uint64_t SumOfLanes(std::uint64_t lanes) {
  const std::uint64_t pairs = (lanes & kLowByteOfPair) + ((lanes >> 8) & kLowByteOfPair);
  return (pairs * 0x0001000100010001ull) >> 48;
}

struct RunCounts {
  std::uint64_t bytes = 0;   // differing bytes
  std::uint64_t starts = 0;  // differing bytes whose predecessor does not differ
};

// Counts over a[0, n) against b[0, n); `carry` says whether the byte before a[0]
// differs and is left saying whether a[n - 1] does. Counts are added into byte
// lanes, which 255 steps at most fill before they are summed.
#if defined(__SSE2__)
// Sixteen bytes a step: equal bytes compare to FF; a range starts at a byte that
// differs where the byte before it is equal.
void CountRunSse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, bool& carry, RunCounts& counts) {
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  // Byte 15: whether the byte before the step is equal (FF) or differs (00).
  __m128i equalBefore = carry ? zero : _mm_set1_epi8(-1);
  while (n - i >= 16) {
    const std::size_t steps = std::min<std::size_t>((n - i) / 16, 254);
    __m128i equalLanes = zero;
    __m128i startLanes = zero;
    std::size_t s = 0;
    // Two steps at a time: their loads and compares do not wait on each other.
    for (; s + 2 <= steps; s += 2, i += 32) {
      const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16));
      const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16));
      const __m128i equal0 = _mm_cmpeq_epi8(x0, y0);
      const __m128i equal1 = _mm_cmpeq_epi8(x1, y1);
      const __m128i previous0 = _mm_or_si128(_mm_slli_si128(equal0, 1), _mm_srli_si128(equalBefore, 15));
      const __m128i previous1 = _mm_or_si128(_mm_slli_si128(equal1, 1), _mm_srli_si128(equal0, 15));
      equalLanes = _mm_sub_epi8(_mm_sub_epi8(equalLanes, equal0), equal1);
      startLanes = _mm_sub_epi8(startLanes,
                                _mm_add_epi8(_mm_andnot_si128(equal0, previous0), _mm_andnot_si128(equal1, previous1)));
      equalBefore = equal1;
    }
    for (; s < steps; ++s, i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i equal = _mm_cmpeq_epi8(x, y);
      const __m128i previousEqual = _mm_or_si128(_mm_slli_si128(equal, 1), _mm_srli_si128(equalBefore, 15));
      equalLanes = _mm_sub_epi8(equalLanes, equal);
      startLanes = _mm_sub_epi8(startLanes, _mm_andnot_si128(equal, previousEqual));
      equalBefore = equal;
    }
    const __m128i equalSums = _mm_sad_epu8(equalLanes, zero);
    const __m128i startSums = _mm_sad_epu8(startLanes, zero);
    const auto equalCount = static_cast<std::uint64_t>(_mm_cvtsi128_si64(equalSums)) +
                            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(equalSums, equalSums)));
    counts.bytes += steps * 16 - equalCount;
    counts.starts += static_cast<std::uint64_t>(_mm_cvtsi128_si64(startSums)) +
                     static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(startSums, startSums)));
  }
  bool last = (_mm_movemask_epi8(equalBefore) & 0x8000) == 0;
  for (; i < n; ++i) {
    const bool differs = a[i] != b[i];
    counts.bytes += differs;
    counts.starts += differs && !last;
    last = differs;
  }
  carry = last;
}
#endif

// Eight bytes a word: bit 7 of each byte of NonZeroBytes marks a differing byte.
void CountRunPortable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, bool& carry, RunCounts& counts) {
  std::size_t i = 0;
  std::uint64_t before = carry ? 0x80 : 0;  // bit 7: the byte before the word differs
  while (n - i >= 8) {
    const std::size_t words = std::min<std::size_t>((n - i) / 8, 255);
    std::uint64_t byteLanes = 0;
    std::uint64_t startLanes = 0;
    for (std::size_t w = 0; w < words; ++w, i += 8) {
      const std::uint64_t differs = NonZeroBytes(XorAt(a, b, i));
      const std::uint64_t previous = (differs << 8) | before;
      byteLanes += differs >> 7;
      startLanes += (differs & ~previous) >> 7;
      before = differs >> 56;
    }
    counts.bytes += SumOfLanes(byteLanes);
    counts.starts += SumOfLanes(startLanes);
  }
  bool last = before != 0;
  for (; i < n; ++i) {
    const bool differs = a[i] != b[i];
    counts.bytes += differs;
    counts.starts += differs && !last;
    last = differs;
  }
  carry = last;
}
// SSE2 belongs to every x86-64 processor; ZELVO_CPU_PATHS=portable still takes
// the plain loop.
void CountRun(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, bool& carry, RunCounts& counts) {
#if defined(__SSE2__)
  if (CurrentCpuPathMode() != CpuPathMode::Portable) return CountRunSse2(a, b, n, carry, counts);
#endif
  CountRunPortable(a, b, n, carry, counts);
}

// The first i in [from, n) where a[i] != b[i], or n.
std::size_t FindDiffering(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (n - i >= 32) {
    const std::uint64_t x0 = XorAt(a, b, i), x1 = XorAt(a, b, i + 8);
    const std::uint64_t x2 = XorAt(a, b, i + 16), x3 = XorAt(a, b, i + 24);
    if ((x0 | x1 | x2 | x3) != 0) break;
    i += 32;
  }
  for (; n - i >= 8; i += 8)
    if (const std::uint64_t x = XorAt(a, b, i); x != 0) return i + static_cast<std::size_t>(std::countr_zero(x)) / 8;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The first i in [from, n) where a[i] == b[i], or n.
std::size_t FindEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
  std::size_t i = from;
  for (; n - i >= 8; i += 8)
    if (const std::uint64_t z = ~NonZeroBytes(XorAt(a, b, i)) & kHigh; z != 0)
      return i + static_cast<std::size_t>(std::countr_zero(z)) / 8;
  while (i < n && a[i] != b[i]) ++i;
  return i;
}

// The last i < before where a[i] != b[i], or kNone.
std::size_t FindLastDiffering(const std::uint8_t* a, const std::uint8_t* b, std::size_t before) {
  std::size_t i = before;
  while (i >= 32) {
    const std::uint64_t x0 = XorAt(a, b, i - 8), x1 = XorAt(a, b, i - 16);
    const std::uint64_t x2 = XorAt(a, b, i - 24), x3 = XorAt(a, b, i - 32);
    if ((x0 | x1 | x2 | x3) != 0) break;
    i -= 32;
  }
  for (; i >= 8; i -= 8)
    if (const std::uint64_t x = XorAt(a, b, i - 8); x != 0)
      return i - 8 + static_cast<std::size_t>(63 - std::countl_zero(x)) / 8;
  while (i > 0) {
    --i;
    if (a[i] != b[i]) return i;
  }
  return kNone;
}

// The last i < before where a[i] == b[i], or kNone.
std::size_t FindLastEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t before) {
  std::size_t i = before;
  for (; i >= 8; i -= 8)
    if (const std::uint64_t z = ~NonZeroBytes(XorAt(a, b, i - 8)) & kHigh; z != 0)
      return i - 8 + static_cast<std::size_t>(63 - std::countl_zero(z)) / 8;
  while (i > 0) {
    --i;
    if (a[i] == b[i]) return i;
  }
  return kNone;
}

// The two buffers as one sequence of differing and equal offsets.
struct Pair {
  Pair(ByteSpan x, ByteSpan y)
      : a(x.data()), b(y.data()), common(std::min(x.size(), y.size())), total(std::max(x.size(), y.size())) {}

  // The first differing offset at or after `from`, or kNone.
  std::size_t FirstDiffering(std::size_t from) const {
    if (from >= total) return kNone;
    if (from < common) {
      const std::size_t at = FindDiffering(a, b, from, common);
      if (at < common) return at;
      return total > common ? common : kNone;
    }
    return from;
  }
  // The end of the run of differing bytes that holds `at`.
  std::size_t RunEnd(std::size_t at) const {
    if (at < common) {
      const std::size_t end = FindEqual(a, b, at, common);
      return end < common ? end : total;
    }
    return total;
  }
  // The start of the run of differing bytes that holds `at`.
  std::size_t RunStart(std::size_t at) const {
    const std::size_t equal = FindLastEqual(a, b, std::min(at, common));
    return equal == kNone ? 0 : equal + 1;
  }
  bool DiffersAt(std::size_t at) const { return at < common ? a[at] != b[at] : at < total; }

  const std::uint8_t* a;
  const std::uint8_t* b;
  std::size_t common;
  std::size_t total;
};

}  // namespace

bool Differs(ByteSpan a, ByteSpan b, std::size_t offset) { return Pair(a, b).DiffersAt(offset); }

std::optional<DiffRange> NextDifference(ByteSpan a, ByteSpan b, std::size_t from) {
  const Pair pair(a, b);
  std::size_t start = pair.FirstDiffering(from);
  if (start == kNone) return std::nullopt;
  if (start == from && from > 0 && pair.DiffersAt(from - 1)) {
    // `from` lies inside a range that began before it: the next one starts after it.
    start = pair.FirstDiffering(pair.RunEnd(from));
    if (start == kNone) return std::nullopt;
  }
  return DiffRange{start, pair.RunEnd(start) - start};
}

std::optional<DiffRange> PreviousDifference(ByteSpan a, ByteSpan b, std::size_t before) {
  const Pair pair(a, b);
  before = std::min(before, pair.total);
  if (before == 0) return std::nullopt;
  const std::size_t last = before > pair.common ? before - 1 : FindLastDiffering(pair.a, pair.b, before);
  if (last == kNone) return std::nullopt;
  const std::size_t start = pair.RunStart(last);
  return DiffRange{start, pair.RunEnd(start) - start};
}

void DiffScan::Reset(std::size_t lengthA, std::size_t lengthB) {
  lengthA_ = lengthA;
  lengthB_ = lengthB;
  common_ = std::min(lengthA, lengthB);
  scanned_ = 0;
  carry_ = false;
  done_ = false;
  differingBytes_ = 0;
  ranges_ = 0;
  commonRanges_ = 0;
  rangesBefore_.clear();
  rangesBefore_.reserve((common_ + kBlockBytes - 1) / kBlockBytes);
}

bool DiffScan::Continue(ByteSpan a, ByteSpan b, std::size_t budget) {
  if (done_) return true;
  if (a.size() != lengthA_ || b.size() != lengthB_) return false;
  std::size_t blocks = std::max<std::size_t>(1, budget / kBlockBytes + (budget % kBlockBytes != 0));
  RunCounts counts{differingBytes_, ranges_};
  for (; blocks > 0 && scanned_ < common_; --blocks) {
    rangesBefore_.push_back(counts.starts);
    const std::size_t n = std::min(kBlockBytes, common_ - scanned_);
    CountRun(a.data() + scanned_, b.data() + scanned_, n, carry_, counts);
    scanned_ += n;
  }
  differingBytes_ = counts.bytes;
  ranges_ = counts.starts;
  if (scanned_ < common_) return false;
  commonRanges_ = ranges_;
  const std::size_t total = std::max(lengthA_, lengthB_);
  if (total > common_) {
    differingBytes_ += total - common_;
    if (!carry_) ++ranges_;
  }
  done_ = true;
  return true;
}

std::uint64_t DiffScan::RangeNumber(ByteSpan a, ByteSpan b, std::size_t start) const {
  if (start >= common_) return commonRanges_;
  const std::size_t block = start / kBlockBytes;
  const std::size_t blockStart = block * kBlockBytes;
  bool carry = blockStart > 0 && a[blockStart - 1] != b[blockStart - 1];
  RunCounts counts{0, rangesBefore_[block]};
  CountRun(a.data() + blockStart, b.data() + blockStart, start - blockStart, carry, counts);
  return counts.starts;
}

DiffScan ScanDifferences(ByteSpan a, ByteSpan b) {
  DiffScan scan(a.size(), b.size());
  while (!scan.Continue(a, b, static_cast<std::size_t>(-1))) {
  }
  return scan;
}

}  // namespace zelvo
