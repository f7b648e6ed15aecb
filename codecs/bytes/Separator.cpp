#include "codecs/bytes/Separator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "core/ByteIO.h"
#include "core/CpuPaths.h"
#include "core/LargePages.h"
#include "core/PackedValues.h"
#include "core/Parallel.h"

namespace zelvo {

namespace {

constexpr bool IsLow(std::uint8_t b) { return b < 0x80; }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELVO_SEPARATOR_X86 1
#endif

// The packed forms of the values 0 ... 272, which take one to three fields (2, 6
// or 14 bits): the bits in the low 16 bits, the width above them.
constexpr std::size_t kShortValues = 273;
constexpr std::array<std::uint32_t, kShortValues> kShortCodes = [] {
  std::array<std::uint32_t, kShortValues> t{};
  for (std::uint32_t v = 0; v < kShortValues; ++v) {
    if (v < 3) {
      t[v] = v | (2u << 16);
    } else if (v < 18) {
      t[v] = (3u | ((v - 3) << 2)) | (6u << 16);
    } else {
      t[v] = (3u | (15u << 2) | ((v - 18) << 6)) | (14u << 16);
    }
  }
  return t;
}();

// The packed value store written straight into a buffer sized beforehand: the same
// bytes as PackedValues' Append calls followed by its Finish (fields packed
// least significant bit first, the last byte filled with zeros).
inline std::uint32_t ReadLE32At(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class RunLengthWriter {
 public:
  explicit RunLengthWriter(std::uint8_t* dst) : dst_(dst) {}

  void Save(std::uint32_t value) {
    if (value < PackedValues::kEscape[0]) {
      Put(value, PackedValues::kWidth[0]);
      return;
    }
    for (std::size_t level = 0; level < PackedValues::kWidth.size(); ++level) {
      if (value < PackedValues::kEscape[level]) {
        Put(value, PackedValues::kWidth[level]);
        return;
      }
      Put(PackedValues::kEscape[level], PackedValues::kWidth[level]);
      value -= PackedValues::kEscape[level];
    }
  }

  // Writes the pending bits and returns the length of the block.
  std::size_t Finish() {
    while (count_ > 0) {
      dst_[written_++] = static_cast<std::uint8_t>(acc_ & 0xFF);
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    return written_;
  }

  // A number of one to three fields (0 ... kShortValues - 1) as one code from
  // kShortCodes: the code in the low 16 bits, its width in bits above them.
  void PutShort(std::uint32_t entry) { Put(entry & 0xFFFF, entry >> 16); }

  // Several fields at once, or any bits, up to 32 of them.
  void PutLong(std::uint64_t bits, std::uint32_t width) { Put(bits, width); }

  // The bits of another writer's finished block, `bits` of them, after these.
  // Eight bytes at a time: the pending bits and the low bits of the next word
  // make a whole word.
  void Append(const std::uint8_t* bytes, std::size_t bits) {
    std::size_t k = 0;
    for (; bits - 8 * k >= 64; k += 8) {
      const std::uint64_t w = LoadLE64(bytes + k);
      const std::uint64_t whole = acc_ | (w << count_);
      WriteLE32(dst_ + written_, static_cast<std::uint32_t>(whole));
      WriteLE32(dst_ + written_ + 4, static_cast<std::uint32_t>(whole >> 32));
      written_ += 8;
      acc_ = (w >> 1) >> (63 - count_);
    }
    for (; bits - 8 * k >= 32; k += 4) Put(ReadLE32At(bytes + k), 32);
    const auto rest = static_cast<std::uint32_t>(bits - 8 * k);
    if (rest > 0) Put(ReadLE32At(bytes + k) & ((1u << rest) - 1), rest);
  }

  // The bits written so far.
  std::size_t Bits() const { return 8 * written_ + count_; }

  // The bits of `value`'s packed form.
  static std::uint32_t Width(std::uint32_t value) {
    std::uint32_t width = 0;
    for (std::size_t level = 0; level < PackedValues::kWidth.size(); ++level) {
      width += PackedValues::kWidth[level];
      if (value < PackedValues::kEscape[level]) break;
      value -= PackedValues::kEscape[level];
    }
    return width;
  }

 private:
  // Fields are at most 24 bits and fewer than 32 bits are pending before one. The
  // low 32 bits are always stored (the block has room for one more word after its
  // end) and kept only when 32 bits are complete, so there is no branch.
  void Put(std::uint64_t value, std::uint32_t width) {
    acc_ |= value << count_;
    count_ += width;
    WriteLE32(dst_ + written_, static_cast<std::uint32_t>(acc_));
    const std::uint32_t full = count_ >> 5;
    written_ += 4 * full;
    acc_ >>= 32 * full;
    count_ &= 31;
  }

  std::uint8_t* dst_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 0;
  std::size_t written_ = 0;
};

// The number of set bits, by halves (the builtin is a library call where the
// processor's own instruction is not assumed).
inline std::size_t BitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

// Bit t is the top bit of p[t], t = 0 ... 63.
inline std::uint64_t TopBits64(const std::uint8_t* p) {
#ifdef ZELVO_SEPARATOR_X86
  std::uint64_t bits = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v))) << (16 * k);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (unsigned t = 0; t < 64; ++t) bits |= static_cast<std::uint64_t>(p[t] >> 7) << t;
  return bits;
#endif
}

// For every byte of the change mask (bit t: byte t begins a run): the position of
// its first and last set bit, and the packed codes of the runs that lie wholly
// inside it (lengths 1 ... 7: 2 or 6 bits each, at most 14 bits).
//   bits 0-13 codes, 16-19 their width, 20-22 first set bit, 24-26 last set bit
constexpr std::array<std::uint32_t, 256> kChangeCodes = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t c = 1; c < 256; ++c) {
    std::uint32_t first = 0;
    while (((c >> first) & 1) == 0) ++first;
    std::uint32_t codes = 0, width = 0, last = first;
    for (std::uint32_t p = first + 1; p < 8; ++p) {
      if (((c >> p) & 1) == 0) continue;
      const std::uint32_t code = kShortCodes[p - last - 1];
      codes |= (code & 0xFFFF) << width;
      width += code >> 16;
      last = p;
    }
    t[c] = codes | (width << 16) | (first << 20) | (last << 24);
  }
  return t;
}();

// For the change-mask byte before a byte with a change (a change in it too):
// its last change; and for that (8 x 256 entries) and the byte's changes, the codes
// of the run from that last change to the byte's first change (1 ... 15 bytes)
// and of the runs wholly inside the byte, in one entry:
//   bits 0-19 the codes, 20-24 their width
constexpr std::array<std::uint8_t, 256> kLastChange = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::uint32_t c = 1; c < 256; ++c) {
    std::uint32_t last = 7;
    while (((c >> last) & 1) == 0) --last;
    t[c] = static_cast<std::uint8_t>(last);
  }
  return t;
}();

constexpr std::array<std::uint32_t, 8 * 256> kChangeCodesAfter = [] {
  std::array<std::uint32_t, 8 * 256> t{};
  for (std::uint32_t last = 0; last < 8; ++last) {
    for (std::uint32_t c = 1; c < 256; ++c) {
      const std::uint32_t e = kChangeCodes[c];
      const std::uint32_t first = (e >> 20) & 7;
      const std::uint32_t code = kShortCodes[8 - last - 1 + first];
      const std::uint32_t width = code >> 16;
      t[last * 256 + c] = ((code & 0xFFFF) | ((e & 0x3FFF) << width)) | ((width + ((e >> 16) & 15)) << 20);
    }
  }
  return t;
}();

// The codes of the runs that end at the changes of b[i, to) (a change: a byte whose
// kind differs from the byte before it), after the run under way from `runStart`;
// `previousTop` is the kind of the byte before b[i] (b[0]'s own at 0). Changes at or
// before runStart are not ends. Runs end where the top bit changes (a 64-byte mask
// at a time); each byte of the mask with a change in it is one lookup: the run that
// ends at its first change (a table entry of kShortCodes when short) and the runs
// wholly inside it, one write. Adds the high bytes of b[i, to) to highCount and
// leaves runStart at the last change; false when a run is longer than the store holds.
bool WriteRunsOfRange(const std::uint8_t* b, std::size_t i, std::size_t to, std::size_t& runStartInOut,
                      std::uint64_t previousTop, RunLengthWriter& writerInOut, std::size_t& highCountInOut) {
  // Locals, so that the stores into the block cannot be taken to change them.
  std::size_t runStart = runStartInOut;
  std::size_t highCount = highCountInOut;
  RunLengthWriter writer = writerInOut;
  auto done = [&](bool ok) {
    runStartInOut = runStart;
    highCountInOut = highCount;
    writerInOut = writer;
    return ok;
  };
  std::uint64_t previousChunk = 0;  // the change-mask byte before this mask's first
  for (; to - i >= 64; i += 64) {
    const std::uint64_t top = TopBits64(b + i);
    highCount += BitCount(top);
    std::uint64_t change = top ^ ((top << 1) | previousTop);
    previousTop = top >> 63;
    if (runStart >= i) change &= ~((std::uint64_t{2} << (runStart - i)) - 1);  // not ends
    if (change == 0) {
      previousChunk = 0;
      continue;
    }
    for (std::size_t k = 0; k < 64; k += 8) {
      const auto c = static_cast<std::uint32_t>((change >> k) & 0xFF);
      if (c == 0) continue;
      const auto before = static_cast<std::uint32_t>(k == 0 ? previousChunk : (change >> (k - 8)) & 0xFF);
      if (before != 0) [[likely]] {
        // The run began in the byte of the mask before.
        const std::uint32_t e = kChangeCodesAfter[kLastChange[before] * 256 + c];
        writer.PutLong(e & 0xFFFFF, e >> 20);
        continue;
      }
      // The run began further back: at the last change of this mask before
      // this byte, or at runStart.
      const std::uint64_t earlier = change & ((std::uint64_t{1} << k) - 1);
      const std::size_t start = earlier != 0 ? i + 63 - static_cast<std::size_t>(__builtin_clzll(earlier)) : runStart;
      const std::uint32_t e = kChangeCodes[c];
      const std::size_t value = i + k + ((e >> 20) & 7) - start - 1;
      if (value < kShortValues) [[likely]] {
        const std::uint32_t code = kShortCodes[value];
        const std::uint32_t width = code >> 16;
        writer.PutLong(static_cast<std::uint64_t>(code & 0xFFFF) | (static_cast<std::uint64_t>(e & 0x3FFF) << width),
                       width + ((e >> 16) & 15));
      } else {
        if (value >= kSeparatorMaxRun) return done(false);
        writer.Save(static_cast<std::uint32_t>(value));
        writer.PutLong(e & 0x3FFF, (e >> 16) & 15);
      }
    }
    runStart = i + 63 - static_cast<std::size_t>(__builtin_clzll(change));
    previousChunk = change >> 56;
  }
  for (; i < to; ++i) {
    const std::uint64_t top = b[i] >> 7;
    highCount += top;
    if (top != previousTop && i > runStart) {
      const std::size_t value = i - runStart - 1;
      if (value >= kSeparatorMaxRun) return done(false);
      if (value < kShortValues) {
        writer.PutShort(kShortCodes[value]);
      } else {
        writer.Save(static_cast<std::uint32_t>(value));
      }
      runStart = i;
    }
    previousTop = top;
  }
  return done(true);
}

// One part of a large input's run lengths, written on its own thread: the runs
// that end at its changes after its first one. The run that ends at its first
// change began in an earlier part; it is written when the parts are joined.
struct RunPart {
  std::size_t from = 0;
  std::size_t to = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t bits = 0;
  bool hasChange = false;
  std::size_t firstChange = 0;
  std::size_t runStart = 0;  // its last change
  std::size_t highCount = 0;
  bool ok = true;
};

// `part.bytes` has room for 2 bits a byte and the writer's word past the end
// (made on the calling thread, where a failed allocation can be reported).
void WriteRunPart(const std::uint8_t* b, RunPart& part) {
  RunLengthWriter writer(part.bytes.get());
  std::size_t i = part.from;
  std::uint64_t previousTop = i == 0 ? b[0] >> 7 : b[i - 1] >> 7;
  if (i == 0) {
    part.hasChange = true;  // the first part's runs begin at its start
  } else {
    // The first change, a mask of 64 bytes at a time.
    for (; part.to - i >= 64; i += 64) {
      const std::uint64_t top = TopBits64(b + i);
      const std::uint64_t change = top ^ ((top << 1) | previousTop);
      if (change != 0) {
        part.hasChange = true;
        part.firstChange = i + static_cast<std::size_t>(__builtin_ctzll(change));
        break;
      }
      part.highCount += BitCount(top);
      previousTop = top >> 63;
    }
    for (; !part.hasChange && i < part.to; ++i) {
      const std::uint64_t top = b[i] >> 7;
      if (top != previousTop) {
        part.hasChange = true;
        part.firstChange = i;
        break;
      }
      part.highCount += top;
    }
    if (!part.hasChange) return;
  }
  part.runStart = part.firstChange;
  part.ok = WriteRunsOfRange(b, i, part.to, part.runStart, previousTop, writer, part.highCount);
  part.bits = writer.Bits();
  writer.Finish();
}

// The split of the input into the two streams, one byte at a time. Every byte is
// written to both streams and only the matching position advances; up to the last
// byte of the kind that ends first, both writes land inside the streams (a byte of
// each kind is still to come), and after it the bytes are all of one kind.
void SplitStreamsPortable(const std::uint8_t* b, std::size_t n, std::uint8_t* low, std::uint8_t* high) {
  std::size_t lastLow = n;
  std::size_t lastHigh = n;
  for (std::size_t i = n; i-- > 0 && (lastLow == n || lastHigh == n);) {
    if (IsLow(b[i])) {
      if (lastLow == n) lastLow = i;
    } else if (lastHigh == n) {
      lastHigh = i;
    }
  }
  std::size_t li = 0;
  std::size_t hi = 0;
  std::size_t i = 0;
  if (lastLow != n && lastHigh != n) {
    const std::size_t both = std::min(lastLow, lastHigh) + 1;
    // 64 bytes at a time; a stretch of one kind is copied whole.
    for (; both - i >= 64; i += 64) {
      const std::uint64_t top = TopBits64(b + i);
      if (top == 0) {
        std::memcpy(low + li, b + i, 64);
        li += 64;
        continue;
      }
      for (std::size_t t = 0; t < 64; ++t) {
        const std::uint8_t v = b[i + t];
        const std::size_t isLow = IsLow(v) ? 1 : 0;
        low[li] = v;
        high[hi] = static_cast<std::uint8_t>(v ^ 0x80);
        li += isLow;
        hi += 1 - isLow;
      }
    }
    for (; i < both; ++i) {
      const std::uint8_t v = b[i];
      const std::size_t isLow = IsLow(v) ? 1 : 0;
      low[li] = v;
      high[hi] = static_cast<std::uint8_t>(v ^ 0x80);
      li += isLow;
      hi += 1 - isLow;
    }
  }
  if (lastHigh == n || lastHigh < i) {
    std::memcpy(low + li, b + i, n - i);
  } else {
    for (; i < n; ++i) high[hi++] = static_cast<std::uint8_t>(b[i] ^ 0x80);
  }
}

#ifdef ZELVO_SEPARATOR_X86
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
  const __m128i places =
      _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kSplitShuffles[m].places)), add);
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
                                                                                std::uint8_t* low, std::size_t lowCount,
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
#endif

#ifdef ZELVO_SEPARATOR_X86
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
#endif

// dst's bits [at, at + count) |= src's bits [0, count) (least significant bit
// first), for the bytes of dst in [fromByte, toByte) only. src may be read up to
// 8 bytes past its last bit's byte.
void OrBitsIntoBytes(std::uint8_t* dst, std::size_t at, const std::uint8_t* src, std::size_t count,
                     std::size_t fromByte, std::size_t toByte) {
  const std::size_t firstByte = std::max(fromByte, at / 8);
  const std::size_t endByte = std::min(toByte, (at + count + 7) / 8);
  std::size_t p = firstByte;
  // Whole bytes of src's bits, four at a time.
  for (; p + 4 <= endByte && 8 * p >= at && 8 * (p + 4) <= at + count; p += 4) {
    const std::size_t q = 8 * p - at;
    const auto w = static_cast<std::uint32_t>(LoadLE64(src + q / 8) >> (q % 8));
    WriteLE32(dst + p, ReadLE32At(dst + p) | w);
  }
  for (; p < endByte; ++p) {
    std::uint32_t bits = 0;
    for (std::size_t t = 0; t < 8; ++t) {
      const std::size_t d = 8 * p + t;
      if (d < at || d >= at + count) continue;
      const std::size_t q = d - at;
      bits |= static_cast<std::uint32_t>((src[q / 8] >> (q % 8)) & 1) << t;
    }
    dst[p] = static_cast<std::uint8_t>(dst[p] | bits);
  }
}

bool BitStepsAvailable() { return CpuHasBmi2(); }

Bytes Encode(ByteSpan source, std::size_t room, bool fast);
DecodeResult Decode(ByteSpan payload, bool fast);

CpuPathChoice splitChoice("Separator encode", "pext", BitStepsAvailable, [](bool fast) {
  const Bytes payload = Encode(CpuTimingSample(), 0, fast);
  KeepTimedResult(payload.back());
});

CpuPathChoice mergeChoice("Separator decode", "pdep", BitStepsAvailable, [](bool fast) {
  static const Bytes payload = Encode(CpuTimingSample(), 0, false);
  const DecodeResult result = Decode(payload, fast);
  KeepTimedResult(result.bytes.back());
});

Bytes Encode(ByteSpan source, std::size_t room, bool fast) {
  const std::size_t n = source.size();
  if (n == 0) return {};
  const std::uint8_t* b = source.data();

  // Run lengths, in parts on threads for a large input (each part begins on a
  // 64-byte step), and the number of high bytes of each part.
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t partCount = PartsFor(n, kPartBytes, kMaxParts);
  std::vector<RunPart> parts(partCount);
  for (std::size_t k = 0; k < partCount; ++k) {
    parts[k].from = k * ((n / partCount) & ~std::size_t{63});
    parts[k].to = k + 1 == partCount ? n : (k + 1) * ((n / partCount) & ~std::size_t{63});
    parts[k].bytes.reset(new std::uint8_t[(parts[k].to - parts[k].from) / 4 + 24]);
  }
  if (partCount == 1) {
    WriteRunPart(b, parts[0]);
  } else {
    RunInParts(partCount, 1, partCount, [&](std::size_t k, std::size_t, std::size_t) { WriteRunPart(b, parts[k]); });
  }
  // The run ending at each later part's first change, and the last run, join them.
  std::vector<std::uint32_t> joins(partCount + 1, 0);
  std::vector<std::size_t> partFrom(partCount + 1, n);
  std::vector<std::size_t> partHighs(partCount, 0);
  std::size_t bits = 0;
  std::size_t runStart = 0;
  std::size_t highCount = 0;
  for (std::size_t k = 0; k < partCount; ++k) {
    const RunPart& part = parts[k];
    if (!part.ok) return {};
    partFrom[k] = part.from;
    partHighs[k] = part.highCount;
    highCount += part.highCount;
    if (!part.hasChange) continue;
    if (k > 0) {
      const std::size_t value = part.firstChange - runStart - 1;
      if (value >= kSeparatorMaxRun) return {};
      joins[k] = static_cast<std::uint32_t>(value);
      bits += RunLengthWriter::Width(joins[k]);
    }
    bits += part.bits;
    runStart = part.runStart;
  }
  if (n - runStart - 1 >= kSeparatorMaxRun) return {};
  joins[partCount] = static_cast<std::uint32_t>(n - runStart - 1);
  bits += RunLengthWriter::Width(joins[partCount]);
  const std::size_t blockLength = (bits + 7) / 8;
  const std::size_t lowCount = n - highCount;

  // Four spare bytes for the block's writer, eight for the split's.
  constexpr std::size_t kSpare = 8;
  Bytes whole = LargeBytes(room + 9 + blockLength + n + kSpare);
  std::uint8_t* out = whole.data() + room;
  out[0] = IsLow(b[0]) ? 0x01 : 0x00;                           // first-run flag
  WriteLE32(out + 1, static_cast<std::uint32_t>(blockLength));  // X
  std::uint8_t* block = out + 5;  // run-length block
  // Where each part's bits go in the block (after the run that joins it to the
  // part before), and where the joins go.
  std::vector<std::size_t> bitAt(partCount + 1, 0);
  std::vector<std::size_t> joinAt(partCount + 1, 0);
  {
    std::size_t at = 0;
    for (std::size_t k = 0; k < partCount; ++k) {
      if (!parts[k].hasChange) continue;
      if (k > 0) {
        joinAt[k] = at;
        at += RunLengthWriter::Width(joins[k]);
      }
      bitAt[k] = at;
      at += parts[k].bits;
    }
    joinAt[partCount] = at;
  }
  if (partCount == 1) {
    RunLengthWriter writer(block);
    writer.Append(parts[0].bytes.get(), parts[0].bits);
    writer.Save(joins[1]);
    writer.Finish();
    parts.clear();  // the part's block
  }
  WriteLE32(out + 5 + blockLength, static_cast<std::uint32_t>(lowCount));  // N
  std::uint8_t* low = out + 9 + blockLength;                               // low stream
  std::uint8_t* high = low + lowCount;                                     // high stream, bit 7 cleared
  // The split, in the same parts: each begins in the streams after the bytes of
  // the parts before it.
  auto split = [&](std::size_t from, std::size_t to, std::size_t highsBefore, std::size_t highs) {
    std::uint8_t* partLow = low + (from - highsBefore);
    std::uint8_t* partHigh = high + highsBefore;
#ifdef ZELVO_SEPARATOR_X86
    if (fast) {
      SplitStreamsBmi2(b + from, to - from, partLow, to - from - highs, partHigh, highs);
      return;
    }
    if (CpuUsesAvx2()) {
      SplitStreamsAvx2(b + from, to - from, partLow, to - from - highs, partHigh, highs);
      return;
    }
    if (CpuUsesSsse3()) {
      SplitStreamsSsse3(b + from, to - from, partLow, to - from - highs, partHigh, highs);
      return;
    }
#endif
    SplitStreamsPortable(b + from, to - from, partLow, partHigh);
  };
#ifndef ZELVO_SEPARATOR_X86
  (void)fast;
#endif
  if (partCount == 1) {
    split(0, n, 0, highCount);
  } else {
    std::vector<std::size_t> highsBefore(partCount + 1, 0);
    for (std::size_t k = 1; k <= partCount; ++k) highsBefore[k] = highsBefore[k - 1] + partHighs[k - 1];
    RunInParts(partCount, 1, partCount, [&](std::size_t k, std::size_t, std::size_t) {
      // The part's whole bytes of the block; the bytes it shares with a join
      // are joined below.
      if (parts[k].hasChange)
        OrBitsIntoBytes(block, bitAt[k], parts[k].bytes.get(), parts[k].bits, (bitAt[k] + 7) / 8,
                        (bitAt[k] + parts[k].bits) / 8);
      split(partFrom[k], partFrom[k + 1], highsBefore[k], partHighs[k]);
    });
    for (std::size_t k = 0; k <= partCount; ++k) {
      if (k < partCount && !parts[k].hasChange) continue;
      if (k < partCount) {
        const std::size_t end = bitAt[k] + parts[k].bits;
        OrBitsIntoBytes(block, bitAt[k], parts[k].bytes.get(), parts[k].bits, 0, (bitAt[k] + 7) / 8);
        OrBitsIntoBytes(block, bitAt[k], parts[k].bytes.get(), parts[k].bits, std::max(end / 8, (bitAt[k] + 7) / 8),
                        blockLength);
      }
      if (k > 0) {
        std::uint8_t code[24] = {};
        RunLengthWriter writer(code);
        writer.Save(joins[k]);
        const std::size_t width = writer.Bits();
        writer.Finish();
        OrBitsIntoBytes(block, joinAt[k], code, width, 0, blockLength);
      }
    }
  }
  whole.resize(whole.size() - kSpare);
  return whole;
}

// Reads the packed value store exactly as PackedValues' Read does (the same refills
// of two or three bytes, the same zeros past the end and the same exhaustion),
// without copying the block.
class RunLengthReader {
 public:
  explicit RunLengthReader(ByteSpan block) : bytes_(block.data()), size_(block.size()) {}

  std::uint32_t Load() {
    std::uint32_t sum = Field(PackedValues::kWidth[0]);
    if (sum != PackedValues::kEscape[0]) return sum;
    for (std::size_t level = 1; level < PackedValues::kWidth.size(); ++level) {
      const std::uint32_t field = Field(PackedValues::kWidth[level]);
      sum += field;
      if (field != PackedValues::kEscape[level]) break;
    }
    return sum;
  }

  bool Exhausted() const { return exhausted_; }

 private:
  std::uint32_t Field(std::uint32_t width) {
    if (width > count_ && !Refill()) {
      exhausted_ = true;
      return 0;
    }
    const std::uint32_t field = buffer_ & ((1u << width) - 1);
    buffer_ >>= width;
    count_ -= width;
    return field;
  }

  bool Refill() {
    if (pos_ >= size_) return false;
    const std::size_t take = count_ < 8 ? 3 : 2;
    const std::size_t left = size_ - pos_;
    std::uint32_t fresh = bytes_[pos_];
    if (left >= 2) fresh |= static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8;
    if (take == 3 && left >= 3) fresh |= static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16;
    buffer_ |= fresh << count_;
    pos_ += take < left ? take : left;
    count_ += static_cast<std::uint32_t>(8 * take);
    return true;
  }

  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint32_t buffer_ = 0;
  std::uint32_t count_ = 0;
  bool exhausted_ = false;
};

constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;

// Bit t set: byte t of the output belongs to a high run. `starts` has a bit set at
// every position where a new run begins; the kind is the running XOR of those bits,
// `carry` (0 or all ones) the kind before bit 0.
inline std::uint64_t KindWord(std::uint64_t starts, std::uint64_t carry) {
  starts ^= starts << 1;
  starts ^= starts << 2;
  starts ^= starts << 4;
  starts ^= starts << 8;
  starts ^= starts << 16;
  starts ^= starts << 32;
  return starts ^ carry;
}

// Up to 8 bytes from `p`, of which `available` may be read; the rest read as 0.
inline std::uint64_t Load8(const std::uint8_t* p, std::size_t available) {
  std::uint64_t w = 0;
  if (available >= 8) [[likely]] {
    std::memcpy(&w, p, 8);
  } else {
    std::memcpy(&w, p, available);
  }
  return w;
}

// The first `end` output bytes of a word of kind bits, one at a time, from the
// low and high streams at `li` and `hi`: what no whole-word step can take.
inline void MergeByteByByte(std::uint64_t kind, std::size_t end, const std::uint8_t* low, std::size_t& li,
                            const std::uint8_t* high, std::size_t& hi, std::uint8_t* out) {
  for (std::size_t t = 0; t < end; ++t) {
    if ((kind >> t) & 1) {
      out[t] = static_cast<std::uint8_t>(high[hi++] | 0x80);
    } else {
      out[t] = low[li++];
    }
  }
}

// The output from the two streams, one byte at a time, following the kind bits.
// While 64 bytes of both streams are left to read, a byte takes its value from
// both and keeps one, without a branch; a word of one kind is copied whole.
void MergeStreamsPortable(const std::uint64_t* starts, std::size_t total, std::uint64_t carry,
                          const std::uint8_t* low, std::size_t lowReadable, const std::uint8_t* high,
                          std::size_t highCount, std::uint8_t* dst) {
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
      for (std::size_t k = 0; k < 64; k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, high + hi + k, 8);
        w |= kTopBits;
        std::memcpy(out + k, &w, 8);
      }
      hi += 64;
      continue;
    }
    if (whole && lowReadable - li >= 64 && highCount - hi >= 64) {
      for (std::size_t t = 0; t < 64; ++t) {
        const auto isHigh = static_cast<std::size_t>((kind >> t) & 1);
        const auto keepHigh = static_cast<std::uint8_t>(0 - isHigh);
        out[t] = static_cast<std::uint8_t>(((high[hi] | 0x80) & keepHigh) | (low[li] & ~keepHigh));
        hi += isHigh;
        li += 1 - isHigh;
      }
      continue;
    }
    MergeByteByByte(kind, std::min<std::size_t>(total - j * 64, 64), low, li, high, hi, out);
  }
}

#ifdef ZELVO_SEPARATOR_X86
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
#endif

#ifdef ZELVO_SEPARATOR_X86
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
#endif

// The start bits of the runs (bit `done` set after every run, as the merge wants
// them) written as a bit stream: a run of length l is l - 1 zero bits and a one,
// so a stretch of runs is one code of the lengths' sum in bits. Bit 0 is never set.
class StartBitWriter {
 public:
  explicit StartBitWriter(std::uint64_t* words) : words_(words) {}

  // `width` is at most 32; the word is stored every time and kept when complete.
  // No branch: the bits that do not fit (none unless the word is complete) start
  // the next word.
  void Put(std::uint64_t bits, std::uint32_t width) {
    acc_ |= bits << count_;
    const std::uint32_t end = count_ + width;
    words_[index_] = acc_;
    const std::uint64_t carried = (bits >> 1) >> (63 - count_);
    const std::uint64_t full = end >> 6;
    index_ += full;
    acc_ = (acc_ & (full - 1)) | carried;
    count_ = end & 63;
  }

  // One run of `length` bytes: the words it passes over are written as zeros.
  void PutRun(std::size_t length) {
    std::size_t zeros = length - 1;
    if (count_ + zeros >= 64) {
      words_[index_] = acc_;
      zeros -= 64 - count_;
      const std::size_t next = index_ + 1 + zeros / 64;
      for (std::size_t w = index_ + 1; w < next; ++w) words_[w] = 0;
      index_ = next;
      acc_ = 0;
      count_ = 0;
      zeros %= 64;
    }
    count_ += static_cast<std::uint32_t>(zeros);
    Put(1, 1);
  }

  // Writes the word under way and a zero word after it.
  void Finish() {
    words_[index_] = acc_;
    words_[index_ + 1] = 0;
  }

  // The bytes the runs written so far cover.
  std::size_t Done() const { return 64 * index_ + count_ - 1; }

 private:
  std::uint64_t* words_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 1;  // bit 0, the start of the first run, stays clear
  std::size_t index_ = 0;
};

// Decoding several runs per lookup: for every 12 bits of the store, the whole runs
// of one or two fields (lengths 1 ... 18) they begin with, up to a length sum of 32.
// The store bits they take are the low 6 bits, so that the shift of the bit buffer
// by the entry (the loop's one chain) needs nothing before it.
//   bits  0-5   the store bits taken
//         6-11  S, the sum of their lengths
//        12-17  A, the sum of the lengths of the 1st, 3rd, ... run (the current kind)
//        18-20  their number (0: the first run needs more than 12 bits)
//        32-63  start bits of those runs (StartBitWriter codes)
constexpr unsigned kLookupBits = 12;
const std::array<std::uint64_t, 1u << kLookupBits>& RunLookup() {
  static const auto table = [] {
    std::array<std::uint64_t, 1u << kLookupBits> t{};
    for (std::uint32_t u = 0; u < t.size(); ++u) {
      std::uint64_t codes = 0;
      std::uint32_t pos = 0, runs = 0, sum = 0, same = 0;
      while (runs < 7 && pos + 2 <= kLookupBits) {
        std::uint32_t length = 0, used = 0;
        const std::uint32_t f0 = (u >> pos) & 3;
        if (f0 < 3) {
          length = f0 + 1;
          used = 2;
        } else {
          if (pos + 6 > kLookupBits) break;
          const std::uint32_t f1 = (u >> (pos + 2)) & 15;
          if (f1 == 15) break;
          length = 4 + f1;
          used = 6;
        }
        if (sum + length > 32) break;
        codes |= 1ULL << (sum + length - 1);
        sum += length;
        if (runs % 2 == 0) same += length;
        ++runs;
        pos += used;
      }
      t[u] = pos | (sum << 6) | (same << 12) | (runs << 18) | (codes << 32);
    }
    return t;
  }();
  return table;
}

// One run's fields from bit `bp` of the block, as the lookups read them; false
// when a field reaches past the block.
inline bool ReadOneRun(const std::uint8_t* block, std::size_t x, std::size_t& bp, std::size_t& length) {
  const std::size_t bitLimit = 8 * x;
  auto field = [&](std::uint32_t width, std::uint32_t& value) {
    if (bp + width > bitLimit) return false;
    const std::size_t at = bp >> 3;
    std::uint64_t w = 0;
    if (x - at >= 8) {
      w = LoadLE64(block + at);
    } else {
      for (std::size_t k = 0; at + k < x; ++k) w |= static_cast<std::uint64_t>(block[at + k]) << (8 * k);
    }
    value = static_cast<std::uint32_t>(w >> (bp & 7)) & ((1u << width) - 1);
    bp += width;
    return true;
  };
  std::uint32_t f = 0;
  if (!field(PackedValues::kWidth[0], f)) return false;
  std::size_t value = f;
  for (std::size_t level = 1; f == PackedValues::kEscape[level - 1] && level < PackedValues::kWidth.size(); ++level) {
    if (!field(PackedValues::kWidth[level], f)) return false;
    value += f;
  }
  length = value + 1;
  return true;
}

// Whole runs by the lookup table from bit `bp`, four lookups to a refill of the
// 64-bit buffer, while `room(ptr)` says eight more bytes of the block at `ptr` may
// be loaded; stops at the first lookup that takes no whole run. The caller
// checks before the first load. Returns the bit after the last run taken.
template <typename Room>
std::size_t LookupRuns(const std::array<std::uint64_t, 1u << kLookupBits>& table, const std::uint8_t* block,
                       std::size_t bp, StartBitWriter& writer, Room room) {
  const std::uint8_t* ptr = block + (bp >> 3);
  std::uint64_t buffer = LoadLE64(ptr) >> (bp & 7);
  std::uint32_t count = 56 - static_cast<std::uint32_t>(bp & 7);
  ptr += 7;
  for (;;) {
    // Four lookups take at most 48 of the 49 or more bits held.
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t e = table[buffer & ((1u << kLookupBits) - 1)];
      if ((e & (7u << 18)) == 0) return 8 * static_cast<std::size_t>(ptr - block) - count;
      buffer >>= (e & 63);
      count -= static_cast<std::uint32_t>(e & 63);
      writer.Put(e >> 32, static_cast<std::uint32_t>((e >> 6) & 63));
    }
    if (!room(ptr)) break;
    buffer |= LoadLE64(ptr) << count;
    ptr += (63 - count) >> 3;
    count |= 56;
  }
  return 8 * static_cast<std::size_t>(ptr - block) - count;
}

// The start bits from the run-length block by lookups of several runs at a time.
// Field values are those of the store's bits as long as no field reaches past the
// block; then the reader's refills, zeros and exhaustion decide, so the call gives
// up (false) when a field would reach past the block or the runs past the output.
// It does not follow the kinds: true says only that the runs cover `total` bytes
// exactly; the runs fit the two streams when the high bytes they give number
// highCount (no count that ends right went past its stream on the way), which
// PlanMerge counts. DecodeRunsStepwise answers every other case exactly.
bool DecodeRunsByLookup(const std::uint8_t* block, std::size_t x, std::size_t total, std::uint64_t* starts) {
  const auto& table = RunLookup();
  const std::uint8_t* blockEnd = block + x;
  StartBitWriter writer(starts);
  std::size_t bp = 0;  // store bits taken
  std::size_t done = 0;
  // A lookup covers at most 32 bytes: four of them need no check against the end.
  constexpr std::size_t kFourLookups = 4 * 32;
  while (done < total) {
    // Lookups while eight bytes of the block are left to load.
    const std::uint8_t* ptr = block + (bp >> 3);
    if (blockEnd - ptr >= 8 && total - done > kFourLookups) {
      bp = LookupRuns(table, block, bp, writer, [&](const std::uint8_t* at) {
        return blockEnd - at >= 8 && total - writer.Done() > kFourLookups;
      });
      done = writer.Done();
      if (done >= total) break;
    }
    // One run, field by field.
    std::size_t length = 0;
    if (!ReadOneRun(block, x, bp, length)) return false;
    if (length > total - done) return false;
    writer.PutRun(length);
    done += length;
  }
  writer.Finish();
  return done == total;
}

// The run-length block of a large output read in parts on threads. The parts
// after the first begin at a byte of the block where a run may or may not begin;
// each reads on from there as if one did (every bit pattern reads as some runs)
// and first notes where its first kSyncRuns runs begin. The part before it reads
// on past that byte until it reaches a run's beginning that is one of those: from
// there on both readings are the same, and the later part's runs count from that
// run on. A part writes its start bits from its own beginning, at bytes it counts
// from 0; the joins give each part's place in the output, and its bits are copied
// there. The reading agrees with DecodeRunsByLookup's: true only when no part
// gives up (no join found, a field past the block before the last part, more
// runs than the output holds) and the runs end exactly at `total` (the later runs,
// such as those of the last byte's padding, are left out).
constexpr std::size_t kSyncRuns = 256;

struct RunsPart {
  std::size_t fromBit = 0;                    // where its reading begins
  std::vector<std::size_t> syncBit;           // where its first runs begin
  std::vector<std::size_t> syncDone;          // the bytes of its runs before each
  std::unique_ptr<std::uint64_t[]> words;     // its start bits, from its own beginning
  bool ok = false;
  std::size_t endDone = 0;                    // the bytes of its runs up to its end
  std::size_t join = 0;                       // its end: the next part's syncBit[join]
};


// Reads one part: from part.fromBit to the join with `next` (nullptr for the last
// part: to the block's end). `limit` bounds the bytes its runs may cover; its
// words have room for limit / 64 + 4.
void ReadRunsPart(const std::uint8_t* block, std::size_t x, RunsPart& part, const RunsPart* next,
                  std::size_t limit) {
  const auto& table = RunLookup();
  const std::uint8_t* blockEnd = block + x;
  StartBitWriter writer(part.words.get());
  std::size_t bp = part.fromBit;
  std::size_t done = 0;
  // The lookups stop 16 bytes before the next part's beginning; the rest is read
  // run by run, each run's beginning compared with the next part's.
  const std::size_t fastEnd = next == nullptr ? x : (next->fromBit / 8 > 16 ? next->fromBit / 8 - 16 : 0);
  std::size_t candidate = 0;
  constexpr std::size_t kFourLookups = 4 * 32;
  for (;;) {
    if (next != nullptr && bp >= next->fromBit) {
      while (candidate < next->syncBit.size() && next->syncBit[candidate] < bp) ++candidate;
      if (candidate == next->syncBit.size()) return;  // no join
      if (next->syncBit[candidate] == bp) {
        part.join = candidate;
        break;
      }
    }
    const std::uint8_t* ptr = block + (bp >> 3);
    if (blockEnd - ptr >= 8 && static_cast<std::size_t>(ptr - block) + 8 < fastEnd && limit - done > kFourLookups) {
      bp = LookupRuns(table, block, bp, writer, [&](const std::uint8_t* at) {
        return blockEnd - at >= 8 && static_cast<std::size_t>(at - block) + 8 < fastEnd &&
               limit - writer.Done() > kFourLookups;
      });
      done = writer.Done();
      if (next != nullptr && bp >= next->fromBit) continue;
    }
    std::size_t length = 0;
    if (!ReadOneRun(block, x, bp, length)) {
      if (next != nullptr) return;  // a field past the block before the last part
      break;
    }
    if (length > limit - done) return;
    writer.PutRun(length);
    done += length;
  }
  writer.Finish();
  part.endDone = done;
  part.ok = true;
}

// Where each part of the merge begins: its first word of start bits, the kind
// before it (0 low, all ones high) and its places in the two streams.
struct MergePart {
  std::size_t word = 0;
  std::size_t words = 0;
  std::uint64_t carry = 0;
  std::size_t li = 0;
  std::size_t hi = 0;
};

// The parts of the merge (one, or up to four on threads for a large output): each
// a range of whole words of start bits, and, counted from those bits with the
// kind before the part taken as low, its high bytes and the kind after it.
struct MergePlan {
  std::vector<MergePart> parts;
  std::vector<std::size_t> highs;
  std::vector<std::uint64_t> after;
};

void DivideMerge(std::size_t total, MergePlan& plan) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t words = (total + 63) / 64;
  const std::size_t count = PartsFor(total, kPartBytes, kMaxParts);
  plan.parts.assign(count, MergePart{});
  plan.highs.assign(count, 0);
  plan.after.assign(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    plan.parts[k].word = k * (words / count);
    plan.parts[k].words = (k + 1 == count ? words : (k + 1) * (words / count)) - plan.parts[k].word;
  }
}

void CountMergePart(const std::uint64_t* starts, std::size_t total, MergePlan& plan, std::size_t k) {
  std::uint64_t carry = 0;
  std::size_t sum = 0;
  const std::size_t end = plan.parts[k].word + plan.parts[k].words;
  for (std::size_t j = plan.parts[k].word; j < end; ++j) {
    std::uint64_t kind = KindWord(starts[j], carry);
    carry = 0 - (kind >> 63);
    if (total - 64 * j < 64) kind &= (1ULL << (total - 64 * j)) - 1;
    sum += BitCount(kind);
  }
  plan.highs[k] = sum;
  plan.after[k] = carry;
}

// Where each part begins in the streams; returns the number of high bytes the
// start bits give.
std::size_t FinishMergePlan(std::size_t total, bool firstLow, MergePlan& plan) {
  std::uint64_t carry = firstLow ? 0 : ~0ULL;
  std::size_t hi = 0;
  for (std::size_t k = 0; k < plan.parts.size(); ++k) {
    MergePart& part = plan.parts[k];
    const std::size_t bytes = std::min(total - 64 * part.word, 64 * part.words);
    part.carry = carry;
    part.hi = hi;
    part.li = 64 * part.word - hi;
    hi += carry != 0 ? bytes - plan.highs[k] : plan.highs[k];
    carry ^= plan.after[k];
  }
  return hi;
}

// The plan of the merge from start bits already there, counted a part at a time
// on the parts' threads.
std::size_t PlanMerge(const std::uint64_t* starts, std::size_t total, bool firstLow, MergePlan& plan) {
  DivideMerge(total, plan);
  const std::size_t count = plan.parts.size();
  if (count == 1) {
    CountMergePart(starts, total, plan, 0);
  } else {
    RunInParts(count, 1, count,
               [&](std::size_t k, std::size_t, std::size_t) { CountMergePart(starts, total, plan, k); });
  }
  return FinishMergePlan(total, firstLow, plan);
}

// dst's bits [d, d + len) |= src's bits [s, s + len); src has a readable word
// after the one of its last bit.
void OrBits(std::uint64_t* dst, std::size_t d, const std::uint64_t* src, std::size_t s, std::size_t len) {
  while (len > 0) {
    const std::size_t offset = d & 63;
    const std::size_t take = std::min<std::size_t>(64 - offset, len);
    const std::size_t w = s >> 6;
    const std::size_t o = s & 63;
    std::uint64_t bits = src[w] >> o;
    if (o != 0) bits |= src[w + 1] << (64 - o);
    if (take < 64) bits &= (std::uint64_t{1} << take) - 1;
    dst[d >> 6] |= bits << offset;
    d += take;
    s += take;
    len -= take;
  }
}

// The start bits of a large output by ReadRunsPart on up to four threads, then
// copied to their places and counted for the merge (`plan`, divided beforehand),
// a range of words per thread, so that every word of `starts` up to the output's
// end is written (nothing needs to be zeroed first). `prepare` runs on the calling
// thread while the parts are read. False where DecodeRunsByLookup would be false,
// and also when the parts give up; the caller then reads the block in one part.
template <typename Prepare>
bool DecodeRunsInParts(const std::uint8_t* block, std::size_t x, std::size_t total, std::uint64_t* starts,
                       MergePlan& plan, Prepare&& prepare) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMinPartBlock = std::size_t{64} << 10;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t count = std::min(PartsFor(total, kPartBytes, kMaxParts), x / kMinPartBlock);
  if (count < 2 || plan.parts.size() < 2) return false;
  const std::size_t limit = total + 64;
  std::vector<RunsPart> parts(count);
  for (std::size_t k = 0; k < count; ++k) {
    RunsPart& part = parts[k];
    part.fromBit = 8 * (k * (x / count));
    part.words.reset(new std::uint64_t[limit / 64 + 4]);
    if (k == 0) continue;
    // Where its first runs begin.
    std::size_t bp = part.fromBit;
    std::size_t done = 0;
    for (std::size_t r = 0; r < kSyncRuns; ++r) {
      part.syncBit.push_back(bp);
      part.syncDone.push_back(done);
      std::size_t length = 0;
      if (!ReadOneRun(block, x, bp, length) || length > limit - done) break;
      done += length;
    }
  }
  RunInParts(count, 1, count, [&](std::size_t k, std::size_t, std::size_t) {
    if (k == 0) prepare();
    ReadRunsPart(block, x, parts[k], k + 1 < count ? &parts[k + 1] : nullptr, limit);
  });
  // Each part's runs after its join with the part before: the output bytes
  // (place, place + length] they end in, from its own byte `from` on.
  std::size_t at = 0;       // the output byte the part's first counted run begins after
  std::size_t skipped = 0;  // the bytes of the part's runs before that run
  std::vector<std::size_t> placeOf(count), fromOf(count), lengthOf(count);
  for (std::size_t k = 0; k < count; ++k) {
    const RunsPart& part = parts[k];
    if (!part.ok || part.endDone < skipped) return false;
    const std::size_t covered = part.endDone - skipped;
    placeOf[k] = at;
    fromOf[k] = skipped;
    lengthOf[k] = at >= total ? 0 : std::min(covered, total - at);
    at += covered;
    if (k + 1 < count) skipped = parts[k + 1].syncDone[part.join];
  }
  if (at < total) return false;
  // A run must end on the output's last byte (bit `total`).
  bool endsExactly = false;
  for (std::size_t k = 0; k < count; ++k) {
    if (lengthOf[k] == 0 || placeOf[k] + lengthOf[k] != total) continue;
    const std::size_t bit = fromOf[k] + lengthOf[k];
    endsExactly = ((parts[k].words[bit / 64] >> (bit % 64)) & 1) != 0;
  }
  if (!endsExactly) return false;
  // Output bits 1 ... total; bit 0 and those past the end are zero.
  RunInParts(plan.parts.size(), 1, plan.parts.size(), [&](std::size_t m, std::size_t, std::size_t) {
    const std::size_t first = plan.parts[m].word;
    const std::size_t end = first + plan.parts[m].words + (m + 1 == plan.parts.size() ? 2 : 0);
    std::memset(starts + first, 0, 8 * (end - first));
    for (std::size_t k = 0; k < count; ++k) {
      // The part's bits (placeOf + 1 ... placeOf + lengthOf) within these words.
      const std::size_t lo = std::max(placeOf[k] + 1, 64 * first);
      const std::size_t hi = std::min(placeOf[k] + lengthOf[k] + 1, 64 * end);
      if (lengthOf[k] == 0 || lo >= hi) continue;
      OrBits(starts, lo, parts[k].words.get(), fromOf[k] + (lo - placeOf[k]), hi - lo);
    }
    CountMergePart(starts, total, plan, m);
  });
  return true;
}

// The start bits read run by run as PackedValues' Read does (the same refills of
// two or three bytes, the same zeros past the end and the same exhaustion); an
// error when a run is longer than the bytes left of its kind.
DecodeResult DecodeRunsStepwise(ByteSpan block, bool firstLow, std::size_t lowCount, std::size_t highCount,
                                std::uint64_t* starts) {
  RunLengthReader runs(block);
  const std::size_t total = lowCount + highCount;
  std::size_t done = 0;
  std::size_t li = 0;
  std::size_t hi = 0;
  bool lowRun = firstLow;
  DecodeResult result;
  // The word of start bits being filled stays in a register until the runs move
  // past it: consecutive runs would otherwise wait on each other's store.
  std::size_t wordIndex = 0;
  std::uint64_t word = 0;
  while (done < total) {
    const std::size_t length = static_cast<std::size_t>(runs.Load()) + 1;
    if (lowRun) {
      if (length > lowCount - li) {
        result = DecodeResult::BadPayload("a low run is longer than the low bytes left");
        break;
      }
      li += length;
    } else {
      if (length > highCount - hi) {
        result = DecodeResult::BadPayload("a high run is longer than the high bytes left");
        break;
      }
      hi += length;
    }
    done += length;
    if ((done >> 6) != wordIndex) {
      starts[wordIndex] = word;
      wordIndex = done >> 6;
      word = 0;
    }
    word |= 1ULL << (done & 63);
    lowRun = !lowRun;
  }
  starts[wordIndex] |= word;
  result.streamExhausted = runs.Exhausted();
  return result;
}

DecodeResult Decode(ByteSpan payload, bool fast) {
  if (payload.size() < 9) return DecodeResult::BadPayload("the payload is shorter than its flag and two 4-byte lengths");
  const bool firstLow = payload[0] != 0;                        // first-run flag
  const std::int32_t blockLength = ReadLE32Signed(payload, 1);  // X
  if (blockLength < 0) return DecodeResult::BadPayload("the run-length block length is negative");
  if (static_cast<std::size_t>(blockLength) > payload.size() - 9)
    return DecodeResult::BadPayload("the run-length block length " + std::to_string(blockLength) +
                             " reaches beyond the payload");
  const auto x = static_cast<std::size_t>(blockLength);
  const std::int32_t lowLength = ReadLE32Signed(payload, 5 + x);  // N
  if (lowLength < 0) return DecodeResult::BadPayload("the low-byte count is negative");
  if (static_cast<std::size_t>(lowLength) > payload.size() - 9 - x)
    return DecodeResult::BadPayload("the low-byte count " + std::to_string(lowLength) + " reaches beyond the payload");
  const auto lowCount = static_cast<std::size_t>(lowLength);
  const std::uint8_t* low = payload.data() + 9 + x;  // low stream
  const std::uint8_t* high = low + lowCount;         // high stream
  const std::size_t highCount = payload.size() - 9 - x - lowCount;
  const std::uint8_t* payloadEnd = payload.data() + payload.size();

  const std::size_t total = lowCount + highCount;
  // First the run lengths, as a bit at the start of every run; then both streams
  // merged by those bits. The writer may stand on the word after the last bit (a
  // run ending on bit 63) and writes a zero word after that.
  const std::size_t startWords = total / 64 + 3;
  std::unique_ptr<std::uint64_t[]> starts(new std::uint64_t[startWords]);
  // Eight spare bytes let the merge write whole words; parts end on whole words.
  constexpr std::size_t kSpare = 8;
  Bytes out;
  auto makeOutput = [&] { out = LargeBytes(total + kSpare); };
  DecodeResult result;
  MergePlan plan;
  DivideMerge(total, plan);
  bool planned = DecodeRunsInParts(payload.data() + 5, x, total, starts.get(), plan, makeOutput) &&
                 FinishMergePlan(total, firstLow, plan) == highCount;
  if (!planned) {
    std::fill(starts.get(), starts.get() + startWords, 0);
    planned = DecodeRunsByLookup(payload.data() + 5, x, total, starts.get()) &&
              PlanMerge(starts.get(), total, firstLow, plan) == highCount;
  }
  if (!planned) {
    std::fill(starts.get(), starts.get() + startWords, 0);
    result = DecodeRunsStepwise(payload.subspan(5, x), firstLow, lowCount, highCount, starts.get());
    if (result.status != DecodeStatus::Ok) return result;
    PlanMerge(starts.get(), total, firstLow, plan);
  }
  if (out.size() != total + kSpare) makeOutput();
  const std::vector<MergePart>& parts = plan.parts;
  auto mergePart = [&](std::size_t k) {
    const MergePart& part = parts[k];
    const std::size_t from = 64 * part.word;
    const std::size_t bytes = std::min(total - from, 64 * part.words);
#ifdef ZELVO_SEPARATOR_X86
    if (fast) {
      MergeStreamsBmi2(starts.get() + part.word, bytes, part.carry, low + part.li,
                       static_cast<std::size_t>(payloadEnd - low) - part.li, high + part.hi, highCount - part.hi,
                       out.data() + from);
      return;
    }
    if (CpuUsesSsse3()) {
      MergeStreamsSsse3(starts.get() + part.word, bytes, part.carry, low + part.li,
                        static_cast<std::size_t>(payloadEnd - low) - part.li, high + part.hi, highCount - part.hi,
                        out.data() + from);
      return;
    }
#endif
    MergeStreamsPortable(starts.get() + part.word, bytes, part.carry, low + part.li,
                         static_cast<std::size_t>(payloadEnd - low) - part.li, high + part.hi, highCount - part.hi,
                         out.data() + from);
  };
#ifndef ZELVO_SEPARATOR_X86
  (void)fast;
#endif
  if (parts.size() == 1) {
    mergePart(0);
  } else {
    RunInParts(parts.size(), 1, parts.size(), [&](std::size_t k, std::size_t, std::size_t) { mergePart(k); });
  }
  out.resize(total);
  result.bytes = std::move(out);
  return result;
}

}  // namespace

Bytes EncodeSeparator(ByteSpan source) { return Encode(source, 0, splitChoice.Fast()); }

Bytes EncodeSeparator(ByteSpan source, std::size_t room) { return Encode(source, room, splitChoice.Fast()); }

DecodeResult DecodeSeparator(ByteSpan payload) { return Decode(payload, mergeChoice.Fast()); }

}  // namespace zelvo
