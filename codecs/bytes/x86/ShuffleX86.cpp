// The x86 loop of Shuffle's decoder: each byte is the one before it minus its
// payload byte, a running difference that a vector of 16 bytes takes in four
// shifted additions of the negated payload plus the last byte of the vector
// before, spread to all lanes by one byte shuffle (SSSE3).
#include "codecs/bytes/ShuffleParts.h"

#if ZELVO_X86_INTRINSICS

#include "core/CpuPaths.h"

namespace zelvo::shuffle {

namespace {

__attribute__((target("ssse3"))) std::size_t DecodeSsse3(const std::uint8_t* p, std::size_t length,
                                                         std::uint8_t previous, std::uint8_t* to) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i last = _mm_set1_epi8(15);
  __m128i carry = _mm_set1_epi8(static_cast<char>(previous));
  std::size_t k = 0;
  for (; k + 16 <= length; k += 16) {
    __m128i x = _mm_sub_epi8(zero, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi8(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), x);
    carry = _mm_shuffle_epi8(x, last);
  }
  return k;
}

}  // namespace

std::size_t X86DecodeRun(const std::uint8_t* p, std::size_t length, std::uint8_t previous, std::uint8_t* to) {
  return CpuUsesSsse3() ? DecodeSsse3(p, length, previous, to) : 0;
}

}  // namespace zelvo::shuffle

#endif
