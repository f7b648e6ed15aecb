/*
 * Defines how one byte, or sixteen at once, gives up its top bit and takes it back, and passes
 * these rules as a template argument to the shared moved-bit encoder and decoder.
 */
#include "codecs/flatter/Eliminator128FixHigh.h"

#include "codecs/flatter/MovedBit.h"

namespace zelvo {

namespace {

// Bit 7 moves out; the stored byte is the rest, unshifted.
struct HighBit {
  static std::uint8_t Stored(std::uint8_t b) { return static_cast<std::uint8_t>(b & 0x7Fu); }
  static unsigned Bit(std::uint8_t b) { return static_cast<unsigned>(b >> 7); }
  // Expects `bit` to be 0 or 1. The OR can set bit 7 but never clear it: 0x05 with bit 1 gives
  // 0x85, and 0x85 with bit 0 stays 0x85.
  static std::uint8_t Restore(std::uint8_t stored, unsigned bit) {
    return static_cast<std::uint8_t>(stored | (bit << 7));
  }
#if ZELVO_FLATTER_X86
  // movemask reads bit 7 of each lane, so no shift is needed first; lane i lands in bit i.
  static unsigned MoveMask(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); }
  static __m128i Kept(__m128i x) { return _mm_and_si128(x, _mm_set1_epi8(0x7F)); }
  static __m128i RestoreVec(__m128i x, __m128i ones) {
    // Only bit 7 of each lane of `ones` counts here.
    return _mm_or_si128(x, _mm_and_si128(ones, _mm_set1_epi8(static_cast<char>(0x80))));
  }
#endif
};

}  // namespace

Bytes EncodeEliminator128FixHigh(ByteSpan bytes) { return flatter::EncodeMovedBit<HighBit>(bytes, 0); }
Bytes EncodeEliminator128FixHigh(ByteSpan bytes, std::size_t room) { return flatter::EncodeMovedBit<HighBit>(bytes, room); }

DecodeResult DecodeEliminator128FixHigh(ByteSpan payload) { return flatter::DecodeMovedBit<HighBit>(payload); }

}  // namespace zelvo
