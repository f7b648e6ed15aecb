#include "codecs/flatter/Eliminator128FixLow.h"

#include "codecs/flatter/MovedBit.h"

namespace zelvo {

namespace {

// Bit 0 moves out; the stored byte is the rest shifted right by one.
struct LowBit {
  static std::uint8_t Stored(std::uint8_t b) { return static_cast<std::uint8_t>(b >> 1); }
  static unsigned Bit(std::uint8_t b) { return b & 1u; }
  static std::uint8_t Restore(std::uint8_t stored, unsigned bit) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(stored << 1) | bit);
  }
#if ZELVO_FLATTER_X86
  // bit 0 of every byte moved to its bit 7, where movemask finds it
  static unsigned MoveMask(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(x, 7))); }
  static __m128i Kept(__m128i x) { return _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi8(0x7F)); }
  static __m128i RestoreVec(__m128i x, __m128i ones) {
    const __m128i shifted = _mm_and_si128(_mm_slli_epi16(x, 1), _mm_set1_epi8(static_cast<char>(0xFE)));
    return _mm_or_si128(shifted, _mm_and_si128(ones, _mm_set1_epi8(1)));
  }
#endif
};

}  // namespace

Bytes EncodeEliminator128FixLow(ByteSpan bytes) { return flatter::EncodeMovedBit<LowBit>(bytes, 0); }
Bytes EncodeEliminator128FixLow(ByteSpan bytes, std::size_t room) { return flatter::EncodeMovedBit<LowBit>(bytes, room); }

DecodeResult DecodeEliminator128FixLow(ByteSpan payload) { return flatter::DecodeMovedBit<LowBit>(payload); }

}  // namespace zelvo
