// The x86 loops of Variable Bit: the group encoders by vector compares with pext
// or with multiplies and shifts (AVX2), the group decoders by pdep (BMI2) or by
// byte shuffles (SSSE3, AVX2), and the counts of offset bits that divide a large
// input or output into parts. Every loop gives the bytes or counts the plain
// loops give; the X86 functions at the end pick one for the mode of a call
// (core/CpuPaths).
#include "codecs/bytes/VariableBitParts.h"

#if ZELVO_X86_INTRINSICS

#include <cstring>

#include "core/CpuPaths.h"

namespace zelvo::variablebit {

namespace {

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
                                                                         std::uint64_t& accOut,
                                                                         std::uint32_t& countOut) {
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
  std::size_t bit = bitOut;                                 // the offset bit to start at
  __m128i last = _mm_set1_epi8(static_cast<char>(lastIn));  // the byte before the step, in every lane
  std::size_t done = 0;
  for (; n - done >= 16 && classLength - 3 * (done / 8) >= 8 && offsetLength - bit / 8 >= 16; done += 16) {
    std::uint64_t packed = 0;
    std::memcpy(&packed, classes + 3 * (done / 8), 8);
    const __m128i codes =
        _mm_set_epi64x(static_cast<long long>(spread(packed >> 24)), static_cast<long long>(spread(packed)));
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
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 1),
                                                _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 2), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 2),
                                                _mm_setr_epi8(-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    value = _mm_or_si128(value, _mm_and_si128(_mm_slli_si128(value, 4), repeat));
    repeat = _mm_and_si128(repeat, _mm_or_si128(_mm_slli_si128(repeat, 4),
                                                _mm_setr_epi8(-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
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
        _mm256_and_si256(
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(classBytes, codePairsLow), codeLift), 8),
            sevens16),
        _mm256_and_si256(
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(classBytes, codePairsHigh), codeLift), 8),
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
    const __m128i lane0 =
        _mm_or_si128(_mm256_castsi256_si128(value), _mm_and_si128(_mm256_castsi256_si128(repeat), last));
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

// The offset bits of 32 bytes per step (from > 0: each step reads the byte before
// it): a byte's width by its high nibble, none for a repeat.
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
    const __m256i width = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, previous), _mm256_shuffle_epi8(widthByNibble, high));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(width, _mm256_setzero_si256()));
  }
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
  return static_cast<std::size_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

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

}  // namespace

// The loop without pext is the AVX2 one with shifts where the mode allows AVX2.
GroupEncoder X86GroupEncoder(bool fast) {
  if (fast) return EncodeGroupsAvx2;
  if (CpuUsesAvx2()) return EncodeGroupsAvx2Shifts;
  return nullptr;
}

GroupDecoder X86GroupDecoder(bool fast) {
  if (fast) return DecodeGroupsBmi2;
  if (CpuUsesAvx2()) return DecodeGroupsAvx2;
  if (CpuUsesSsse3()) return DecodeGroupsSsse3;
  return nullptr;
}

OffsetBitsLoop X86OffsetBits() { return CpuUsesAvx2() ? OffsetBitsAvx2 : nullptr; }

WidthSumLoop X86WidthSums() { return CpuUsesSsse3() && CpuHasPopcnt() ? WidthsByBitSlices : nullptr; }

}  // namespace zelvo::variablebit

#endif
