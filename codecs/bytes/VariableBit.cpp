#include "codecs/bytes/VariableBit.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "core/ByteIO.h"
#include "core/CpuPaths.h"
#include "core/LargePages.h"
#include "core/Parallel.h"

namespace zelvo {

namespace {

constexpr std::array<std::uint8_t, 8> kOffsetBits = {0, 3, 3, 4, 4, 4, 6, 7};
constexpr std::array<std::uint8_t, 8> kBase = {0, 0, 8, 16, 32, 48, 64, 128};

constexpr std::uint8_t ClassOf(std::uint32_t value) {
  if (value <= 7) return 1;
  if (value <= 15) return 2;
  if (value <= 31) return 3;
  if (value <= 47) return 4;
  if (value <= 63) return 5;
  if (value <= 127) return 6;
  return 7;
}

constexpr std::array<std::uint8_t, 256> kClassOfValue = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) table[v] = ClassOf(v);
  return table;
}();

// Least-significant-bit-first packing into a region sized beforehand; the bytes
// are those of BitIO's Save calls followed by its Content getter.
class BitPacker {
 public:
  explicit BitPacker(std::uint8_t* dst, std::uint64_t acc = 0, std::uint32_t count = 0)
      : dst_(dst), acc_(acc), count_(count) {}
  void Put(std::uint32_t value, std::uint32_t bits) {
    acc_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      WriteLE32(dst_ + written_, static_cast<std::uint32_t>(acc_));
      written_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes the pending bits, the last byte filled with zeros; returns the length.
  std::size_t Finish() {
    while (count_ > 0) {
      dst_[written_++] = static_cast<std::uint8_t>(acc_ & 0xFF);
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    return written_;
  }

 private:
  std::uint8_t* dst_;
  std::uint64_t acc_;
  std::uint32_t count_;
  std::size_t written_ = 0;
};

// Reads values as BitIO's Load does: a read that needs more bits than remain
// returns 0, consumes nothing and marks the stream exhausted.
class BitUnpacker {
 public:
  explicit BitUnpacker(ByteSpan bytes, std::size_t startBit = 0)
      : bytes_(bytes), totalBits_(bytes.size() * 8), pos_(startBit) {}
  std::uint32_t Get(std::uint32_t bits) {
    if (totalBits_ - pos_ < bits) {
      exhausted_ = true;
      return 0;
    }
    const std::size_t byte = pos_ / 8;
    const std::uint32_t shift = static_cast<std::uint32_t>(pos_ % 8);
    // Two bytes always hold a field of up to 8 bits at any shift; the second is
    // read only when the stream has it.
    std::uint32_t window = bytes_[byte];
    if (bytes_.size() - byte >= 2) window |= static_cast<std::uint32_t>(bytes_[byte + 1]) << 8;
    pos_ += bits;
    return (window >> shift) & ((1u << bits) - 1);
  }
  bool Exhausted() const { return exhausted_; }

 private:
  ByteSpan bytes_;
  std::size_t totalBits_;
  std::size_t pos_;
  bool exhausted_ = false;
};

// One group of eight bytes into the two streams: its three class bytes at group
// `group`, and its `width` offset bits (`field`, at most 56) after the writer's
// pending bits; the writer stores whole words (the offset stream has 8 spare
// bytes after its end) and keeps fewer than 8 bits pending.
inline void PutGroup(std::uint8_t* classes, std::size_t group, std::uint32_t codes, std::uint64_t field,
                     std::uint32_t width, std::uint8_t* offsets, std::size_t& written, std::uint64_t& acc,
                     std::uint32_t& count) {
  const std::uint8_t classBytes[3] = {static_cast<std::uint8_t>(codes), static_cast<std::uint8_t>(codes >> 8),
                                      static_cast<std::uint8_t>(codes >> 16)};
  std::memcpy(classes + 3 * group, classBytes, 3);
  acc |= field << count;
  count += width;
  std::memcpy(offsets + written, &acc, 8);
  written += count / 8;
  acc >>= count & 56;
  count &= 7;
}

// The 24 class bits of group `g` (three bytes, the first lowest).
inline std::uint32_t GroupClasses(const std::uint8_t* classes, std::size_t g) {
  return static_cast<std::uint32_t>(classes[3 * g]) | (static_cast<std::uint32_t>(classes[3 * g + 1]) << 8) |
         (static_cast<std::uint32_t>(classes[3 * g + 2]) << 16);
}

// The offset bits from bit `bit` on, at least 57 of them where the stream has
// them; the bytes past the stream's end read as zeros, never from memory.
inline std::uint64_t OffsetWindow(const std::uint8_t* offsets, std::size_t offsetLength, std::size_t bit) {
  const std::size_t bytesLeft = offsetLength - bit / 8;
  std::uint64_t window = 0;
  if (bytesLeft >= 8) {
    std::memcpy(&window, offsets + bit / 8, 8);
  } else {
    for (std::size_t k = 0; k < bytesLeft; ++k) window |= static_cast<std::uint64_t>(offsets[bit / 8 + k]) << (8 * k);
  }
  return window >> (bit % 8);
}

// Eight bytes per step without pdep, under the same conditions as
// DecodeGroupsBmi2 (the step's class bytes, its offset bits and eight output
// bytes all there), from output byte `done` (a multiple of 8) and offset bit
// `bit` on, `last` the byte before: the offset bits of a step are read as one
// window and taken off it field by field. Returns the bytes done.
inline std::size_t DecodeGroupsFrom(const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets,
                                    std::size_t offsetLength, std::uint8_t* out, std::size_t n, std::size_t done,
                                    std::uint32_t last, std::size_t& bit) {
  for (std::size_t g = done / 8; n - done >= 8 && classLength - 3 * g >= 3; ++g, done += 8) {
    const std::uint32_t codes = GroupClasses(classes, g);
    std::uint32_t needed = 0;
    for (unsigned k = 0; k < 8; ++k) needed += kOffsetBits[(codes >> (3 * k)) & 7];
    const std::size_t bytesLeft = offsetLength - bit / 8;
    if (needed > 8 * bytesLeft - bit % 8) break;
    std::uint64_t window = OffsetWindow(offsets, offsetLength, bit);
    bit += needed;
    std::uint64_t value = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint32_t code = (codes >> (3 * k)) & 7;
      const std::uint32_t width = kOffsetBits[code];
      const auto field = static_cast<std::uint32_t>(window & ((1u << width) - 1));
      window >>= width;
      const std::uint32_t fresh = field + kBase[code];
      last = code != 0 ? fresh : last;
      value |= static_cast<std::uint64_t>(last) << (8 * k);
    }
    std::memcpy(out + done, &value, 8);
  }
  return done;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELVO_VARBIT_AVX2 1

// The class codes (0 for a repeat) and offset-bit masks of the 32 bytes at b + i,
// for both vector encoders. The byte before the first never equals it.
struct ClassifiedBlock {
  __m256i value;
  __m256i code;
  __m256i mask;
};
__attribute__((target("avx2"), always_inline)) inline ClassifiedBlock ClassifyBlockAvx2(const std::uint8_t* b,
                                                                                      std::size_t i) {
  // Offset-bit masks by high nibble: 0 -> 3 bits, 1 ... 3 -> 4, 4 ... 7 -> 6, 8 ... 15 -> 7.
  const __m256i widthByNibble = _mm256_setr_epi8(7, 15, 15, 15, 63, 63, 63, 63, 127, 127, 127, 127, 127, 127, 127, 127,
                                                 7, 15, 15, 15, 63, 63, 63, 63, 127, 127, 127, 127, 127, 127, 127, 127);
  constexpr int kBounds[6] = {8, 16, 32, 48, 64, 128};
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
  __m256i previous;
  if (i > 0) {
    previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i - 1));
  } else {
    alignas(32) std::uint8_t shifted[32] = {};
    std::memcpy(shifted + 1, b, 31);
    shifted[0] = static_cast<std::uint8_t>(~b[0]);  // the first byte never repeats
    previous = _mm256_load_si256(reinterpret_cast<const __m256i*>(shifted));
  }
  const __m256i repeat = _mm256_cmpeq_epi8(v, previous);
  __m256i code = _mm256_set1_epi8(1);
  for (const int bound : kBounds)  // + 1 for every bound the byte reaches
    code = _mm256_sub_epi8(code, _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(bound))), v));
  code = _mm256_andnot_si256(repeat, code);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  return {v, code, _mm256_andnot_si256(repeat, _mm256_shuffle_epi8(widthByNibble, high))};
}

// Thirty-two bytes per step. Vector compares give every byte's class code (0 for
// a repeat) and the mask of its offset bits, which are the low bits of the byte
// itself (every class range starts at a multiple of its width). Then, per 8-byte
// lane, pext packs the eight class codes into 24 bits (three whole bytes of the
// class stream, lane g at bytes 3g ... 3g + 2) and the offsets into at most 56.
// The offset writer stores whole words; the offset stream has 8 spare bytes after
// its end. Starts at byte `from` (a multiple of 8) with the writer's state in
// `writtenOut` bytes plus `accOut`/`countOut` pending bits, and returns the byte
// it ended at (from plus a multiple of 8) with the state there.
__attribute__((target("avx2,bmi2,popcnt"))) std::size_t EncodeGroupsAvx2(const std::uint8_t* b, std::size_t from,
                                                                         std::size_t n, std::uint8_t* classes,
                                                                         std::uint8_t* offsets, std::size_t& writtenOut,
                                                                         std::uint64_t& accOut, std::uint32_t& countOut) {
  // Locals, so that the stores into the streams cannot be taken to change them.
  std::size_t written = writtenOut;
  std::uint64_t acc = accOut;
  std::uint32_t count = countOut;
  alignas(32) std::uint64_t codes[4];
  alignas(32) std::uint64_t masks[4];
  std::size_t i = from;
  for (; n - i >= 32; i += 32) {
    const auto [v, code, mask] = ClassifyBlockAvx2(b, i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(codes), code);
    _mm256_store_si256(reinterpret_cast<__m256i*>(masks), mask);
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t w = 0;
      std::memcpy(&w, b + i + 8 * lane, 8);
      PutGroup(classes, i / 8 + lane, static_cast<std::uint32_t>(_pext_u64(codes[lane], 0x0707070707070707ULL)),
               _pext_u64(w, masks[lane]), static_cast<std::uint32_t>(_mm_popcnt_u64(masks[lane])), offsets, written,
               acc, count);
    }
  }
  writtenOut = written;
  accOut = acc;
  countOut = count;
  return i;
}

// Eight bytes per step, while the step's three class bytes, its offset bits and
// eight output bytes are all there (so that no read of the step runs out): pdep
// spreads the 24 class bits into byte lanes, a shuffle gives each lane its offset
// mask and base, a second pdep spreads the next offset bits by those masks, and
// repeats (class 0) take the last value before them by a doubling fill. Returns
// the bytes done (a multiple of 8) and the offset bits used in `bitOut`.
__attribute__((target("bmi2,popcnt,ssse3"))) std::size_t DecodeGroupsBmi2(const std::uint8_t* classes,
                                                                          std::size_t classLength,
                                                                          const std::uint8_t* offsets,
                                                                          std::size_t offsetLength, std::uint8_t* out,
                                                                          std::size_t n, std::size_t& bitOut) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const __m128i maskByClass = _mm_setr_epi8(0, 7, 7, 15, 15, 15, 63, 127, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i baseByClass = _mm_setr_epi8(0, 0, 8, 16, 32, 48, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  std::size_t bit = bitOut;  // the offset bit to start at
  std::uint64_t last = 0;
  std::size_t done = 0;
  for (std::size_t g = 0; n - done >= 8 && classLength - 3 * g >= 3; ++g, done += 8) {
    const std::uint32_t packedClasses = GroupClasses(classes, g);
    const std::uint64_t codes = _pdep_u64(packedClasses, 7 * kOnes);
    const __m128i codeLanes = _mm_cvtsi64_si128(static_cast<long long>(codes));
    const auto mask = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi8(maskByClass, codeLanes)));
    const auto base = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi8(baseByClass, codeLanes)));
    const std::size_t bytesLeft = offsetLength - bit / 8;
    const auto needed = static_cast<std::size_t>(_mm_popcnt_u64(mask));
    if (needed > 8 * bytesLeft - bit % 8) break;
    std::uint64_t window = OffsetWindow(offsets, offsetLength, bit);
    // Offsets never reach past their class's base range, so the lanes add
    // without carries.
    std::uint64_t value = _pdep_u64(window, mask) + base;
    bit += needed;
    std::uint64_t repeat = ~((((codes + 0x7F * kOnes) & (0x80 * kOnes)) >> 7) * 0xFF);
    value |= (value << 8) & repeat;
    repeat &= (repeat << 8) | 0xFF;
    value |= (value << 16) & repeat;
    repeat &= (repeat << 16) | 0xFFFF;
    value |= (value << 32) & repeat;
    repeat &= (repeat << 32) | 0xFFFFFFFF;
    value |= repeat & (last * kOnes);
    std::memcpy(out + done, &value, 8);
    last = value >> 56;
  }
  bitOut = bit;
  return done;
}
// Thirty-two bytes per step without pext, for processors where it is slow: the
// class codes and offset masks as in EncodeGroupsAvx2, then the fields of each
// 8-byte lane joined pairwise by multiplies and variable shifts (bytes into 16-bit
// lanes, those into 32-bit lanes, those into 64-bit lanes), each time the upper
// field moved up by the width of the lower one. Writes and returns as
// EncodeGroupsAvx2 does.
__attribute__((target("avx2"))) std::size_t EncodeGroupsAvx2Shifts(const std::uint8_t* b, std::size_t from,
                                                                   std::size_t n, std::uint8_t* classes,
                                                                   std::uint8_t* offsets, std::size_t& writtenOut,
                                                                   std::uint64_t& accOut, std::uint32_t& countOut) {
  std::size_t written = writtenOut;
  std::uint64_t acc = accOut;
  std::uint32_t count = countOut;
  const __m256i widthByCode = _mm256_setr_epi8(0, 3, 3, 4, 4, 4, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                               0, 3, 3, 4, 4, 4, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i powerOfWidth = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0,
                                                1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFFLL);
  alignas(32) std::uint64_t codeBits[4];
  alignas(32) std::uint64_t fieldBits[4];
  alignas(32) std::uint64_t widths[4];
  std::size_t i = from;
  for (; n - i >= 32; i += 32) {
    const auto [v, code, mask] = ClassifyBlockAvx2(b, i);
    const __m256i offset = _mm256_and_si256(v, mask);
    const __m256i width = _mm256_shuffle_epi8(widthByCode, code);

    // Class codes: 3 bits each, eight to a 64-bit lane's low 24 bits.
    __m256i c = _mm256_maddubs_epi16(code, _mm256_set1_epi16(0x0801));  // c0 + 8 c1
    c = _mm256_madd_epi16(c, _mm256_set1_epi32(0x00400001));            // + 64 (c2 + 8 c3)
    c = _mm256_or_si256(c, _mm256_srli_epi64(c, 20));

    // Offsets: pairs of bytes first, the odd one times 2^(width of the even one).
    const __m256i evenPower = _mm256_slli_epi16(_mm256_shuffle_epi8(powerOfWidth, width), 8);
    __m256i f = _mm256_maddubs_epi16(_mm256_or_si256(evenPower, _mm256_set1_epi16(1)), offset);
    __m256i w = _mm256_maddubs_epi16(width, one);
    f = _mm256_or_si256(_mm256_and_si256(f, low16),
                        _mm256_sllv_epi32(_mm256_srli_epi32(f, 16), _mm256_and_si256(w, low16)));
    w = _mm256_madd_epi16(w, _mm256_set1_epi16(1));
    f = _mm256_or_si256(_mm256_and_si256(f, low32),
                        _mm256_sllv_epi64(_mm256_srli_epi64(f, 32), _mm256_and_si256(w, low32)));
    w = _mm256_add_epi64(_mm256_and_si256(w, low32), _mm256_srli_epi64(w, 32));

    _mm256_store_si256(reinterpret_cast<__m256i*>(codeBits), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(fieldBits), f);
    _mm256_store_si256(reinterpret_cast<__m256i*>(widths), w);
    for (std::size_t lane = 0; lane < 4; ++lane) {
      PutGroup(classes, i / 8 + lane, static_cast<std::uint32_t>(codeBits[lane]), fieldBits[lane],
               static_cast<std::uint32_t>(widths[lane]), offsets, written, acc, count);
    }
  }
  writtenOut = written;
  accOut = acc;
  countOut = count;
  return i;
}

// Sixteen bytes per step without pdep, while the step's six class bytes (eight
// readable), sixteen bytes of offsets and sixteen output bytes are there: the
// class codes give every byte its offset width, their running sum (by byte
// shifts) the offset's first bit in a 16-byte window of the stream; a shuffle
// takes the two bytes that hold each offset into a 16-bit lane, a multiply moves
// the offset to bit 7 of its lane, and the lanes are packed back into bytes.
// Repeats take the byte before them by a doubling fill. The last steps, eight
// bytes each, go as in DecodeGroupsPlain. Returns as DecodeGroupsBmi2 does.
// (Built twice: for SSSE3, and for AVX2, where the same steps take three-operand
// instructions.)
__attribute__((target("ssse3"), always_inline)) inline std::size_t DecodeGroupsShuffled(
    const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets, std::size_t offsetLength,
    std::uint8_t* out, std::size_t n, std::size_t& bitOut, std::uint8_t lastIn = 0) {
  const __m128i maskByClass = _mm_setr_epi8(0, 7, 7, 15, 15, 15, 63, 127, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i baseByClass = _mm_setr_epi8(0, 0, 8, 16, 32, 48, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i widthByClass = _mm_setr_epi8(0, 3, 3, 4, 4, 4, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  // 2^(7 - s) for a shift s of 0 ... 7: the offset's lowest bit moves to bit 7.
  const __m128i toBitSeven = _mm_setr_epi8(static_cast<char>(128), 64, 32, 16, 8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i lowFive = _mm_set1_epi8(0x1F);
  const __m128i seven = _mm_set1_epi8(7);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  auto spread = [](std::uint64_t packed) {  // 24 class bits into 8 byte lanes
    std::uint64_t codes = (packed & 0xFFF) | ((packed & 0xFFF000) << 20);
    codes = (codes & 0x0000003F0000003FULL) | ((codes & 0x00000FC000000FC0ULL) << 10);
    return (codes & 0x0007000700070007ULL) | ((codes & 0x0038003800380038ULL) << 5);
  };
  std::size_t bit = bitOut;                                     // the offset bit to start at
  __m128i last = _mm_set1_epi8(static_cast<char>(lastIn));  // the byte before the step, in every lane
  std::size_t done = 0;
  for (; n - done >= 16 && classLength - 3 * (done / 8) >= 8 && offsetLength - bit / 8 >= 16; done += 16) {
    std::uint64_t packed = 0;
    std::memcpy(&packed, classes + 3 * (done / 8), 8);
    const __m128i codes = _mm_set_epi64x(static_cast<long long>(spread(packed >> 24)),
                                         static_cast<long long>(spread(packed)));
    const __m128i width = _mm_shuffle_epi8(widthByClass, codes);
    __m128i through = _mm_add_epi8(width, _mm_slli_si128(width, 1));  // widths up to each byte
    through = _mm_add_epi8(through, _mm_slli_si128(through, 2));
    through = _mm_add_epi8(through, _mm_slli_si128(through, 4));
    through = _mm_add_epi8(through, _mm_slli_si128(through, 8));
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + bit / 8));
    const __m128i first = _mm_add_epi8(_mm_slli_si128(through, 1), _mm_set1_epi8(static_cast<char>(bit % 8)));
    bit += static_cast<std::size_t>(_mm_extract_epi16(through, 7) >> 8);
    const __m128i byteAt = _mm_and_si128(_mm_srli_epi16(first, 3), lowFive);
    const __m128i lift = _mm_shuffle_epi8(toBitSeven, _mm_and_si128(first, seven));
    const __m128i nextByte = _mm_add_epi8(byteAt, one);
    const __m128i pairsLow = _mm_shuffle_epi8(window, _mm_unpacklo_epi8(byteAt, nextByte));
    const __m128i pairsHigh = _mm_shuffle_epi8(window, _mm_unpackhi_epi8(byteAt, nextByte));
    const __m128i fieldsLow = _mm_srli_epi16(_mm_mullo_epi16(pairsLow, _mm_unpacklo_epi8(lift, zero)), 7);
    const __m128i fieldsHigh = _mm_srli_epi16(_mm_mullo_epi16(pairsHigh, _mm_unpackhi_epi8(lift, zero)), 7);
    const __m128i mask = _mm_shuffle_epi8(maskByClass, codes);
    const __m128i fields = _mm_and_si128(_mm_packus_epi16(_mm_and_si128(fieldsLow, _mm_set1_epi16(0xFF)),
                                                          _mm_and_si128(fieldsHigh, _mm_set1_epi16(0xFF))),
                                         mask);
    // Offsets never reach past their class's base range, so the bytes add
    // without carries; a repeat has neither and is 0 here.
    __m128i value = _mm_add_epi8(fields, _mm_shuffle_epi8(baseByClass, codes));
    __m128i repeat = _mm_cmpeq_epi8(codes, zero);
    const int repeats = _mm_movemask_epi8(repeat);
    if (repeats == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), value);
      last = _mm_shuffle_epi8(value, _mm_set1_epi8(15));
      continue;
    }
    if (repeats == 0xFFFF) {  // sixteen repeats
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), last);
      continue;
    }
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 1), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 1), _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 2), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 2), _mm_setr_epi8(-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 4), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 4), _mm_setr_epi8(-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 8), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 8), _mm_set_epi64x(0, -1)));
    value = _mm_or_si128(value, _mm_and_si128(repeat, last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), value);
    last = _mm_shuffle_epi8(value, _mm_set1_epi8(15));
  }
  // The rest eight bytes at a time, as DecodeGroupsPlain.
  done = DecodeGroupsFrom(classes, classLength, offsets, offsetLength, out, n, done,
                          static_cast<std::uint32_t>(_mm_cvtsi128_si32(last) & 0xFF), bit);
  bitOut = bit;
  return done;
}

__attribute__((target("ssse3"))) std::size_t DecodeGroupsSsse3(const std::uint8_t* classes, std::size_t classLength,
                                                               const std::uint8_t* offsets, std::size_t offsetLength,
                                                               std::uint8_t* out, std::size_t n, std::size_t& bit) {
  return DecodeGroupsShuffled(classes, classLength, offsets, offsetLength, out, n, bit);
}

// Thirty-two bytes per step: the steps of DecodeGroupsShuffled for two 16-byte
// halves at once, one to each 128-bit lane (the second half's window begins
// where the first half's offsets end), while twelve class bytes (sixteen
// readable), 32 offset bytes and 32 output bytes are there; the rest as
// DecodeGroupsShuffled does.
__attribute__((target("avx2"))) std::size_t DecodeGroupsAvx2(const std::uint8_t* classes, std::size_t classLength,
                                                             const std::uint8_t* offsets, std::size_t offsetLength,
                                                             std::uint8_t* out, std::size_t n, std::size_t& bitOut) {
  const __m256i maskByClass = _mm256_setr_epi8(0, 7, 7, 15, 15, 15, 63, 127, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                               0, 7, 7, 15, 15, 15, 63, 127, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i baseByClass =
      _mm256_setr_epi8(0, 0, 8, 16, 32, 48, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0,  //
                       0, 0, 8, 16, 32, 48, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i widthByClass = _mm256_setr_epi8(0, 3, 3, 4, 4, 4, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                0, 3, 3, 4, 4, 4, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i toBitSeven =
      _mm256_setr_epi8(static_cast<char>(128), 64, 32, 16, 8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                       static_cast<char>(128), 64, 32, 16, 8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i lowFive = _mm256_set1_epi8(0x1F);
  const __m256i seven = _mm256_set1_epi8(7);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  // Code j of eight (3 bytes) lies at bit 3j: in bytes 3j / 8 and the next, from
  // bit 3j % 8 of the pair; lane 1 reads six bytes further on.
  const __m256i codePairsLow = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 1, 2, 1, 2, 1, 2, 2, 3, 2, 3,  //
                                                6, 7, 6, 7, 6, 7, 7, 8, 7, 8, 7, 8, 8, 9, 8, 9);
  const __m256i codePairsHigh = _mm256_setr_epi8(3, 4, 3, 4, 3, 4, 4, 5, 4, 5, 4, 5, 5, 6, 5, 6,  //
                                                 9, 10, 9, 10, 9, 10, 10, 11, 10, 11, 10, 11, 11, 12, 11, 12);
  const __m256i codeLift = _mm256_setr_epi16(256, 32, 4, 128, 16, 2, 64, 8, 256, 32, 4, 128, 16, 2, 64, 8);
  const __m256i sevens16 = _mm256_set1_epi16(7);
  // The first 1, 2, 4 and 8 bytes of each lane set.
  const __m256i first1 = _mm256_set_epi64x(0, 0xFF, 0, 0xFF);
  const __m256i first2 = _mm256_set_epi64x(0, 0xFFFF, 0, 0xFFFF);
  const __m256i first4 = _mm256_set_epi64x(0, 0xFFFFFFFFLL, 0, 0xFFFFFFFFLL);
  const __m256i first8 = _mm256_set_epi64x(0, -1, 0, -1);
  std::size_t bit = bitOut;
  __m128i last = _mm_setzero_si128();  // the byte before the step, in every lane
  std::size_t done = 0;
  for (; n - done >= 32 && classLength - 3 * (done / 8) >= 16 && offsetLength - bit / 8 >= 32; done += 32) {
    // The 32 class codes from twelve bytes: the two bytes that hold each code
    // into a 16-bit lane, moved by a multiply to bits 8 ... 10 and packed.
    const __m256i classBytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes + 3 * (done / 8))));
    const __m256i codes = _mm256_packus_epi16(
        _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(classBytes, codePairsLow), codeLift), 8),
                         sevens16),
        _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(classBytes, codePairsHigh), codeLift), 8),
                         sevens16));
    const __m256i width = _mm256_shuffle_epi8(widthByClass, codes);
    __m256i through = _mm256_add_epi8(width, _mm256_slli_si256(width, 1));  // widths up to each byte, per lane
    through = _mm256_add_epi8(through, _mm256_slli_si256(through, 2));
    through = _mm256_add_epi8(through, _mm256_slli_si256(through, 4));
    through = _mm256_add_epi8(through, _mm256_slli_si256(through, 8));
    const auto neededA = static_cast<std::size_t>(static_cast<std::uint8_t>(_mm256_extract_epi8(through, 15)));
    const auto neededB = static_cast<std::size_t>(static_cast<std::uint8_t>(_mm256_extract_epi8(through, 31)));
    const std::size_t bitB = bit + neededA;
    const __m256i window = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + bit / 8))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + bitB / 8)), 1);
    const __m256i shifts = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi8(static_cast<char>(bit % 8))),
                                                   _mm_set1_epi8(static_cast<char>(bitB % 8)), 1);
    bit = bitB + neededB;
    const __m256i firstBit = _mm256_add_epi8(_mm256_slli_si256(through, 1), shifts);
    const __m256i byteAt = _mm256_and_si256(_mm256_srli_epi16(firstBit, 3), lowFive);
    const __m256i lift = _mm256_shuffle_epi8(toBitSeven, _mm256_and_si256(firstBit, seven));
    const __m256i nextByte = _mm256_add_epi8(byteAt, one);
    const __m256i pairsLow = _mm256_shuffle_epi8(window, _mm256_unpacklo_epi8(byteAt, nextByte));
    const __m256i pairsHigh = _mm256_shuffle_epi8(window, _mm256_unpackhi_epi8(byteAt, nextByte));
    const __m256i fieldsLow = _mm256_srli_epi16(_mm256_mullo_epi16(pairsLow, _mm256_unpacklo_epi8(lift, zero)), 7);
    const __m256i fieldsHigh = _mm256_srli_epi16(_mm256_mullo_epi16(pairsHigh, _mm256_unpackhi_epi8(lift, zero)), 7);
    const __m256i fields = _mm256_and_si256(
        _mm256_packus_epi16(_mm256_and_si256(fieldsLow, lowBytes), _mm256_and_si256(fieldsHigh, lowBytes)),
        _mm256_shuffle_epi8(maskByClass, codes));
    __m256i value = _mm256_add_epi8(fields, _mm256_shuffle_epi8(baseByClass, codes));
    __m256i repeat = _mm256_cmpeq_epi8(codes, zero);
    const auto repeats = static_cast<std::uint32_t>(_mm256_movemask_epi8(repeat));
    if (repeats == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), value);
      last = _mm_shuffle_epi8(_mm256_extracti128_si256(value, 1), _mm_set1_epi8(15));
      continue;
    }
    if (repeats == 0xFFFFFFFFu) {  // thirty-two repeats
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_set_m128i(last, last));
      continue;
    }
    // Within each lane, then the lane's leading repeats from the byte before it.
    value = _mm256_or_si256(value, _mm256_and_si256(_mm256_slli_si256(value, 1), repeat));
    repeat = _mm256_and_si256(repeat, _mm256_or_si256(_mm256_slli_si256(repeat, 1), first1));
    value = _mm256_or_si256(value, _mm256_and_si256(_mm256_slli_si256(value, 2), repeat));
    repeat = _mm256_and_si256(repeat, _mm256_or_si256(_mm256_slli_si256(repeat, 2), first2));
    value = _mm256_or_si256(value, _mm256_and_si256(_mm256_slli_si256(value, 4), repeat));
    repeat = _mm256_and_si256(repeat, _mm256_or_si256(_mm256_slli_si256(repeat, 4), first4));
    value = _mm256_or_si256(value, _mm256_and_si256(_mm256_slli_si256(value, 8), repeat));
    repeat = _mm256_and_si256(repeat, _mm256_or_si256(_mm256_slli_si256(repeat, 8), first8));
    const __m128i lane0 = _mm_or_si128(_mm256_castsi256_si128(value), _mm_and_si128(_mm256_castsi256_si128(repeat), last));
    const __m128i last0 = _mm_shuffle_epi8(lane0, _mm_set1_epi8(15));
    const __m128i lane1 =
        _mm_or_si128(_mm256_extracti128_si256(value, 1), _mm_and_si128(_mm256_extracti128_si256(repeat, 1), last0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_set_m128i(lane1, lane0));
    last = _mm_shuffle_epi8(lane1, _mm_set1_epi8(15));
  }
  std::size_t restBit = bit;
  const std::size_t rest =
      DecodeGroupsShuffled(classes + 3 * (done / 8), classLength - 3 * (done / 8), offsets, offsetLength, out + done,
                           n - done, restBit, static_cast<std::uint8_t>(_mm_cvtsi128_si32(last) & 0xFF));
  bitOut = restBit;
  return done + rest;
}
#endif

// Per byte value: its class code (bits 0 ... 2), the width of its offset (bits
// 3 ... 5) and the mask of its offset bits (bits 8 ... 15), which are the byte's
// own low bits (every class range starts at a multiple of its width).
constexpr std::array<std::uint16_t, 256> kCodeAndMask = [] {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint8_t k = ClassOf(v);
    table[v] = static_cast<std::uint16_t>(k | (kOffsetBits[k] << 3) | (((1u << kOffsetBits[k]) - 1) << 8));
  }
  return table;
}();

constexpr std::uint64_t kLowSevens = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kTops = 0x8080808080808080ULL;

// Eight bytes per step without pext: the repeats of a word are found at once
// (bit 7 of each byte of `fresh` set where the byte differs from the one before
// it), then each byte adds its class code and its offset bits to two
// accumulators, one per half of the word, joined once per step. Writes and
// returns as EncodeGroupsAvx2 does (same streams, same 8 spare bytes).
std::size_t EncodeGroupsPlain(const std::uint8_t* b, std::size_t from, std::size_t n, std::uint8_t* classes,
                              std::uint8_t* offsets, std::size_t& writtenOut, std::uint64_t& accOut,
                              std::uint32_t& countOut) {
  std::size_t written = writtenOut;
  std::uint64_t acc = accOut;
  std::uint32_t count = countOut;
  if (n - from < 8) return from;
  // The first byte never repeats.
  std::uint64_t previousByte = from == 0 ? static_cast<std::uint8_t>(~b[0]) : b[from - 1];
  std::size_t i = from;
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, b + i, 8);
    const std::uint64_t before = (w << 8) | previousByte;
    const std::uint64_t diff = w ^ before;
    const std::uint64_t fresh = (((diff & kLowSevens) + kLowSevens) | diff) & kTops;
    previousByte = w >> 56;
    std::uint32_t codes = 0;
    std::uint64_t half[2] = {0, 0};
    std::uint32_t halfBits[2] = {0, 0};
    for (unsigned k = 0; k < 8; ++k) {
      const auto c = static_cast<std::uint32_t>((w >> (8 * k)) & 0xFF);
      const std::uint32_t keep = 0u - static_cast<std::uint32_t>((fresh >> (8 * k + 7)) & 1);
      const std::uint32_t entry = kCodeAndMask[c] & keep;
      codes |= (entry & 7) << (3 * k);
      const std::uint32_t mask = entry >> 8;
      half[k / 4] |= static_cast<std::uint64_t>(c & mask) << halfBits[k / 4];
      halfBits[k / 4] += (entry >> 3) & 7;
    }
    PutGroup(classes, i / 8, codes, half[0] | (half[1] << halfBits[0]), halfBits[0] + halfBits[1], offsets, written,
             acc, count);
  }
  writtenOut = written;
  accOut = acc;
  countOut = count;
  return i;
}

// DecodeGroupsFrom from the start.
std::size_t DecodeGroupsPlain(const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets,
                              std::size_t offsetLength, std::uint8_t* out, std::size_t n, std::size_t& bitOut) {
  return DecodeGroupsFrom(classes, classLength, offsets, offsetLength, out, n, 0, 0, bitOut);
}

Bytes Encode(ByteSpan source, std::size_t room, bool fast);
// `limit`: the size limit the stated n is held to (the timing sample ignores the user's).
DecodeResult Decode(ByteSpan payload, bool fast, std::size_t limit);

bool EncodeStepsAvailable() { return CpuHasAvx2() && CpuHasBmi2(); }
bool DecodeStepsAvailable() { return CpuHasBmi2() && CpuHasSsse3(); }

// The loop without pext/pdep is the avx2 one with shifts where the mode allows
// avx2, else the plain one.
CpuPathChoice encodeChoice("Variable Bit encode", "avx2+pext", EncodeStepsAvailable, [](bool fast) {
  const Bytes payload = Encode(CpuTimingSample(), 0, fast);
  KeepTimedResult(payload.back());
});

CpuPathChoice decodeChoice("Variable Bit decode", "pdep", DecodeStepsAvailable, [](bool fast) {
  static const Bytes payload = Encode(CpuTimingSample(), 0, false);
  const DecodeResult result = Decode(payload, fast, kLargestSizeLimit);
  KeepTimedResult(result.bytes.back());
});

using GroupEncoder = std::size_t (*)(const std::uint8_t* b, std::size_t from, std::size_t n, std::uint8_t* classes,
                                     std::uint8_t* offsets, std::size_t& written, std::uint64_t& acc,
                                     std::uint32_t& count);

GroupEncoder GroupEncoderFor(bool fast) {
#ifdef ZELVO_VARBIT_AVX2
  if (fast) return EncodeGroupsAvx2;
  if (CpuUsesAvx2()) return EncodeGroupsAvx2Shifts;
#else
  (void)fast;
#endif
  return EncodeGroupsPlain;
}

// Offset width by the high nibble of a byte value (the class ranges below 16
// both take 3 bits).
constexpr std::array<std::uint8_t, 16> kWidthByNibble = {3, 4, 4, 4, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};

#ifdef ZELVO_VARBIT_AVX2
__attribute__((target("avx2"))) std::size_t OffsetBitsAvx2(const std::uint8_t* b, std::size_t from, std::size_t to,
                                                           std::size_t& i) {
  const __m256i widthByNibble = _mm256_setr_epi8(3, 4, 4, 4, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,  //
                                                 3, 4, 4, 4, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7);
  __m256i sums = _mm256_setzero_si256();
  i = from;
  for (; to - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i - 1));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    const __m256i width =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(v, previous), _mm256_shuffle_epi8(widthByNibble, high));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(width, _mm256_setzero_si256()));
  }
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
  return static_cast<std::size_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

// The offset bits of the bytes b[from, to), from > 0.
std::size_t OffsetBitsOf(const std::uint8_t* b, std::size_t from, std::size_t to) {
  std::size_t sum = 0;
  std::size_t i = from;
#ifdef ZELVO_VARBIT_AVX2
  if (CpuUsesAvx2()) sum = OffsetBitsAvx2(b, from, to, i);
#endif
  for (; i < to; ++i) sum += b[i] == b[i - 1] ? 0 : kWidthByNibble[b[i] >> 4];
  return sum;
}

Bytes Encode(ByteSpan source, std::size_t room, bool fast) {
  const std::size_t n = source.size();
  const std::size_t classLength = (3 * n + 7) / 8;
  const std::size_t offsetCapacity = (7 * n + 7) / 8;
  constexpr std::size_t kSpare = 8;
  const std::size_t size = room + 8 + classLength + offsetCapacity + kSpare;
  const std::uint8_t* b = source.data();
  const GroupEncoder groups = GroupEncoderFor(fast);

  // A large input in parts on threads (each part a multiple of 32 bytes but the
  // last): first the offset bits of every part but the last, which give each
  // part the offset bit it starts at (the output is made meanwhile); then every
  // part writes its class codes and offsets in place. A later part writes its
  // first sixteen or more offset bytes aside, since the part before it stores
  // whole words up to 8 bytes past its end; they are put in place once all parts
  // are done, the first joined with the last bits of the part before.
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = PartsFor(n, kPartBytes, kMaxParts);
  std::vector<std::size_t> bound(parts + 1, n);
  for (std::size_t k = 0; k < parts; ++k) bound[k] = (k * (n / parts)) & ~std::size_t{31};
  std::vector<std::size_t> startBit(parts + 1, 0);
  Bytes whole;
  if (parts > 1) {
    std::vector<std::size_t> bits(parts, 0);
    RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
      if (k == 0) whole = LargeBytes(size);
      if (k + 1 < parts) bits[k] = k == 0 ? OffsetBitsOf(b, 1, bound[1]) + kOffsetBits[kClassOfValue[b[0]]]
                                          : OffsetBitsOf(b, bound[k], bound[k + 1]);
    });
    for (std::size_t k = 0; k + 1 < parts; ++k) startBit[k + 1] = startBit[k] + bits[k];
  } else {
    whole = LargeBytes(size);
  }
  std::uint8_t* out = whole.data() + room;
  WriteLE32(out, static_cast<std::uint32_t>(n));                // n
  WriteLE32(out + 4, static_cast<std::uint32_t>(classLength));  // C
  std::uint8_t* classStream = out + 8;                          // class stream
  std::uint8_t* offsetStream = classStream + classLength;       // offset stream

  constexpr std::size_t kAside = 128;
  std::vector<std::array<std::uint8_t, kAside>> aside(parts);
  std::vector<std::size_t> asideBytes(parts, 0);
  std::size_t offsetBytes = 0;  // of the whole stream, from the last part
  auto encodePart = [&](std::size_t k) {
    const std::size_t from = bound[k];
    const std::size_t to = bound[k + 1];
    std::size_t written = 0;
    std::uint64_t acc = 0;
    std::uint32_t count = static_cast<std::uint32_t>(startBit[k] % 8);  // the bits of the part before
    std::uint8_t* base = offsetStream + startBit[k] / 8;
    std::size_t i = from;
    bool inPlace = k == 0;
    if (!inPlace) {
      base = aside[k].data();
      while (written < 16 && to - i >= 32) i = groups(b, i, i + 32, classStream, base, written, acc, count);
      asideBytes[k] = written;
      if (written >= 16) {
        base = offsetStream + startBit[k] / 8;
        inPlace = true;
      }
    }
    if (inPlace) i = groups(b, i, to, classStream, base, written, acc, count);
    if (k + 1 < parts) {
      if (!inPlace) asideBytes[k] = written + (count > 0 ? 1 : 0);
      return;
    }
    // The rest one byte at a time; `i` is a multiple of 8, so the class codes go
    // on at a byte border.
    BitPacker classes(classStream + 3 * (i / 8));
    BitPacker offsets(base + written, acc, count);
    int previous = i > 0 ? b[i - 1] : -1;  // the first byte is never a repeat
    for (; i < n; ++i) {
      const std::uint8_t c = b[i];
      if (c == previous) {
        classes.Put(0, 3);
      } else {
        const std::uint8_t v = kClassOfValue[c];
        classes.Put(v, 3);
        offsets.Put(static_cast<std::uint32_t>(c - kBase[v]), kOffsetBits[v]);
      }
      previous = c;
    }
    classes.Finish();
    const std::size_t length = written + offsets.Finish();
    if (!inPlace) asideBytes[k] = length;
    offsetBytes = startBit[k] / 8 + length;
  };
  if (parts == 1) {
    encodePart(0);
  } else {
    RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) { encodePart(k); });
    for (std::size_t k = 1; k < parts; ++k) {
      std::uint8_t* at = offsetStream + startBit[k] / 8;
      if (asideBytes[k] == 0) continue;
      at[0] = static_cast<std::uint8_t>(at[0] | aside[k][0]);
      std::memcpy(at + 1, aside[k].data() + 1, asideBytes[k] - 1);
    }
  }
  whole.resize(room + 8 + classLength + offsetBytes);
  return whole;
}

using GroupDecoder = std::size_t (*)(const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets,
                                     std::size_t offsetLength, std::uint8_t* out, std::size_t n, std::size_t& bit);

GroupDecoder GroupDecoderFor(bool fast) {
#ifdef ZELVO_VARBIT_AVX2
  if (fast) return DecodeGroupsBmi2;
  if (CpuUsesAvx2()) return DecodeGroupsAvx2;
  if (CpuUsesSsse3()) return DecodeGroupsSsse3;
#else
  (void)fast;
#endif
  return DecodeGroupsPlain;
}

// Decodes out[from ... to), `from` a multiple of 8, its class codes from code
// `from` on and its offsets from bit `offsetBit` on: eight bytes per step, the
// rest one byte at a time. Bytes that repeat one before `from` are left 0 for the
// caller. Returns true when a stream ran out.
bool DecodeRange(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, std::uint8_t* out, std::size_t from,
                 std::size_t to, std::size_t offsetBit) {
  const std::size_t classByte = 3 * from / 8;
  std::size_t bit = offsetBit;
  const std::size_t done = from + groups(classSpan.data() + classByte, classSpan.size() - classByte, offsetSpan.data(),
                                         offsetSpan.size(), out + from, to - from, bit);
  BitUnpacker classes(classSpan, 3 * done);
  BitUnpacker offsets(offsetSpan, bit);
  std::uint8_t value = done > from ? out[done - 1] : 0;
  for (std::size_t i = done; i < to; ++i) {
    const std::uint32_t k = classes.Get(3);
    if (k != 0) value = static_cast<std::uint8_t>(offsets.Get(kOffsetBits[k]) + kBase[k]);
    out[i] = value;
  }
  return classes.Exhausted() || offsets.Exhausted();
}

// The offset widths of four class codes (12 bits), summed.
constexpr std::array<std::uint8_t, 4096> kWidthOfFour = [] {
  std::array<std::uint8_t, 4096> table{};
  for (std::uint32_t v = 0; v < 4096; ++v)
    table[v] = static_cast<std::uint8_t>(kOffsetBits[v & 7] + kOffsetBits[(v >> 3) & 7] + kOffsetBits[(v >> 6) & 7] +
                                         kOffsetBits[v >> 9]);
  return table;
}();

#ifdef ZELVO_VARBIT_AVX2
bool CpuHasPopcnt() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}

// The offset widths of the class codes of bytes [i, to) (i a multiple of 8),
// sixteen codes (six bytes, eight readable) at a time, added to `sum`; `fresh`
// (to while none was found) becomes the first byte that is not a repeat. The
// three bits of every code are taken apart by masks, and a code's width is 3 if
// it is not 0, plus 1 from 3 on, plus 2 from 6 on, plus 1 for 7. Returns the
// byte it ended at.
__attribute__((target("popcnt"))) std::size_t WidthsByBitSlices(const std::uint8_t* c, std::size_t classLength,
                                                                std::size_t i, std::size_t to, std::size_t& sum,
                                                                std::size_t& fresh) {
  constexpr std::uint64_t kLowBits = 0x249249249249ULL;  // bit 0 of each of 16 codes
  std::size_t widths = 0;
  for (; to - i >= 16 && classLength - 3 * (i / 8) >= 8; i += 16) {
    const std::uint64_t w = LoadLE64(c + 3 * (i / 8));
    const std::uint64_t b0 = w & kLowBits;
    const std::uint64_t b1 = (w >> 1) & kLowBits;
    const std::uint64_t b2 = (w >> 2) & kLowBits;
    const std::uint64_t any = b0 | b1 | b2;
    widths += 3 * static_cast<std::size_t>(__builtin_popcountll(any)) +
              static_cast<std::size_t>(__builtin_popcountll(b2 | (b1 & b0))) +
              2 * static_cast<std::size_t>(__builtin_popcountll(b2 & b1)) +
              static_cast<std::size_t>(__builtin_popcountll(b2 & b1 & b0));
    if (fresh == to && any != 0) fresh = i + static_cast<std::size_t>(__builtin_ctzll(any)) / 3;
  }
  sum += widths;
  return i;
}
#endif

// A large output decoded in parts on threads. First every part sums the offset
// widths of its class codes and finds its first byte that is not a repeat; their
// sums give each part the offset bit it starts at. Then the parts decode at once,
// and the repeats at the start of each part take the last byte of the part
// before it. Only streams that hold every code and offset bit are decoded so
// (none can run out, as in the one-thread decoding); false for any other payload
// and for outputs too small to share.
// The output is made (`out`, n bytes) on the calling thread while the other parts
// sum their widths.
bool DecodeInParts(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, Bytes& output, std::size_t n) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = PartsFor(n, kPartBytes, kMaxParts);
  if (parts < 2 || classSpan.size() < (3 * n + 7) / 8) return false;
  std::vector<std::size_t> start(parts + 1);
  for (std::size_t k = 0; k < parts; ++k) start[k] = (k * (n / parts)) & ~std::size_t{7};
  start[parts] = n;
  std::vector<std::size_t> widthSum(parts);
  std::vector<std::size_t> firstFresh(parts);
  RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
    if (k == 0) output = LargeBytes(n);
    const std::uint8_t* c = classSpan.data();
    std::size_t sum = 0;
    std::size_t fresh = start[k + 1];
    std::size_t i = start[k];
#ifdef ZELVO_VARBIT_AVX2
    if (CpuUsesSsse3() && CpuHasPopcnt()) i = WidthsByBitSlices(c, classSpan.size(), i, start[k + 1], sum, fresh);
#endif
    for (; start[k + 1] - i >= 8; i += 8) {
      const std::size_t g = 3 * (i / 8);
      const std::uint32_t codes = static_cast<std::uint32_t>(c[g]) | (static_cast<std::uint32_t>(c[g + 1]) << 8) |
                                  (static_cast<std::uint32_t>(c[g + 2]) << 16);
      sum += kWidthOfFour[codes & 0xFFF] + kWidthOfFour[codes >> 12];
      if (fresh == start[k + 1] && codes != 0) {
        std::size_t j = 0;
        while (((codes >> (3 * j)) & 7) == 0) ++j;
        fresh = i + j;
      }
    }
    BitUnpacker rest(classSpan, 3 * i);
    for (; i < start[k + 1]; ++i) {
      const std::uint32_t code = rest.Get(3);
      sum += kOffsetBits[code];
      if (fresh == start[k + 1] && code != 0) fresh = i;
    }
    widthSum[k] = sum;
    firstFresh[k] = fresh;
  });
  std::vector<std::size_t> startBit(parts + 1, 0);
  for (std::size_t k = 0; k < parts; ++k) startBit[k + 1] = startBit[k] + widthSum[k];
  if (startBit[parts] > 8 * offsetSpan.size()) return false;
  std::uint8_t* out = output.data();
  RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
    DecodeRange(groups, classSpan, offsetSpan, out, start[k], start[k + 1], startBit[k]);
  });
  for (std::size_t k = 1; k < parts; ++k) std::memset(out + start[k], out[start[k] - 1], firstFresh[k] - start[k]);
  return true;
}

DecodeResult Decode(ByteSpan payload, bool fast, std::size_t limit) {
  if (payload.size() < 8) return DecodeResult::BadPayload("the payload is shorter than its two 4-byte lengths");
  const std::int32_t count = ReadLE32Signed(payload, 0);        // n
  const std::int32_t classLength = ReadLE32Signed(payload, 4);  // C
  if (count < 0) return DecodeResult::BadPayload("the byte count is negative");
  if (classLength < 0) return DecodeResult::BadPayload("the class-stream length is negative");
  if (static_cast<std::size_t>(classLength) > payload.size() - 8)
    return DecodeResult::BadPayload("the class-stream length " + std::to_string(classLength) + " reaches beyond the payload");
  const auto n = static_cast<std::size_t>(count);
  if (n > limit)
    return DecodeResult::TooLarge("the byte count " + std::to_string(n) + " is beyond the size limit");

  const ByteSpan classSpan = payload.subspan(8, static_cast<std::size_t>(classLength));
  const ByteSpan offsetSpan = payload.subspan(8 + static_cast<std::size_t>(classLength));
  DecodeResult result;
  if (n == 0) return result;
  BitUnpacker probe(classSpan);
  if (probe.Get(3) == 0) {
    result = DecodeResult::BadPayload("the first byte has class 0, which has no value to repeat");
    result.streamExhausted = probe.Exhausted();
    return result;
  }
  const GroupDecoder groups = GroupDecoderFor(fast);
  Bytes out;
  if (!DecodeInParts(groups, classSpan, offsetSpan, out, n)) {
    if (out.size() != n) out = LargeBytes(n);
    result.streamExhausted = DecodeRange(groups, classSpan, offsetSpan, out.data(), 0, n, 0);
  }
  result.bytes = std::move(out);
  return result;
}

}  // namespace

Bytes EncodeVariableBit(ByteSpan source) { return Encode(source, 0, encodeChoice.Fast()); }

Bytes EncodeVariableBit(ByteSpan source, std::size_t room) { return Encode(source, room, encodeChoice.Fast()); }

DecodeResult DecodeVariableBit(ByteSpan payload) { return Decode(payload, decodeChoice.Fast(), DecodeLimit()); }

}  // namespace zelvo
