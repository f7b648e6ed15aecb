#include "codecs/flatter/modEliminator128FixLow.h"

#include <memory>

#include "codecs/flatter/FlatterBlocks.h"

namespace zelvo {

namespace {

using flatter::AppendBlock;
using flatter::kStageBytes;

constexpr std::size_t kGroup = 7;
// Eight groups per vector step: 56 bytes, read as four 16-byte vectors (the last
// one reaches eight bytes past the step, so a step needs 64 bytes to exist).
constexpr std::size_t kStep = 8 * kGroup;
constexpr std::size_t kStepReach = 64;

inline std::uint8_t Restore(std::uint8_t stored, unsigned bit) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(stored << 1) | bit);
}

// Number of whole steps that fit in `left` bytes when each needs kStepReach.
inline std::size_t StepsIn(std::size_t left) { return left < kStepReach ? 0 : (left - (kStepReach - kStep)) / kStep; }

// Encodes `steps` whole steps: stored bytes into `stored`, bit bytes into `bitBytes`.
void EncodeSteps(const std::uint8_t* in, std::size_t steps, std::uint8_t* stored, std::uint8_t* bitBytes) {
  for (std::size_t s = 0; s < steps; ++s, in += kStep, stored += kStep, bitBytes += 8) {
#if ZELVO_FLATTER_X86
    const __m128i low7 = _mm_set1_epi8(0x7F);
    std::uint64_t mask = 0;
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * v));
      // bit 0 of every byte moved to its bit 7, where movemask finds it
      mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(x, 7)))) << (16 * v);
      const __m128i kept = _mm_and_si128(_mm_srli_epi16(x, 1), low7);
      if (v < 3)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + 16 * v), kept);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(stored + 48), kept);
    }
    flatter::Store64(bitBytes, flatter::SplitSevens(mask));
#else
    std::uint64_t mask = 0;
    for (std::size_t j = 0; j < kStep; ++j) {
      stored[j] = static_cast<std::uint8_t>(in[j] >> 1);
      mask |= static_cast<std::uint64_t>(in[j] & 1u) << j;
    }
    flatter::Store64(bitBytes, flatter::SplitSevens(mask));
#endif
  }
}

// Decodes `steps` whole steps from stored bytes and their bit bytes into `out`.
void DecodeSteps(const std::uint8_t* stored, const std::uint8_t* bitBytes, std::size_t steps, std::uint8_t* out) {
  for (std::size_t s = 0; s < steps; ++s, stored += kStep, bitBytes += 8, out += kStep) {
    const std::uint64_t mask = flatter::JoinSevens(flatter::Load64(bitBytes));
#if ZELVO_FLATTER_X86
    const __m128i bit0 = _mm_set1_epi8(1);
    const __m128i high7 = _mm_set1_epi8(static_cast<char>(0xFE));
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 16 * v));
      const __m128i shifted = _mm_and_si128(_mm_slli_epi16(x, 1), high7);
      const __m128i y =
          _mm_or_si128(shifted, _mm_and_si128(flatter::BitsToBytes(static_cast<unsigned>(mask >> (16 * v))), bit0));
      if (v < 3)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), y);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 48), y);
    }
#else
    for (std::size_t j = 0; j < kStep; ++j) out[j] = Restore(stored[j], static_cast<unsigned>((mask >> j) & 1u));
#endif
  }
}

}  // namespace

Bytes EncodeEliminator128FixLow(ByteSpan bytes) {
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t c = n / kGroup + (n % kGroup != 0 ? 1 : 0);
  Bytes payload;
  payload.reserve(n + c);
  // The bit bytes follow all stored bytes, so they wait in a side buffer.
  const std::unique_ptr<std::uint8_t[]> bitBytes(new std::uint8_t[c + 1]);
  alignas(64) std::uint8_t stage[kStageBytes];
  std::size_t i = 0;
  std::size_t k = 0;
  for (std::size_t steps; (steps = std::min(StepsIn(n - i), kStageBytes / kStep)) > 0;) {
    EncodeSteps(in + i, steps, stage, bitBytes.get() + k);
    AppendBlock(payload, stage, steps * kStep);  // stored bytes
    i += steps * kStep;
    k += steps * 8;
  }
  for (std::size_t j = i; j < n; ++j) stage[j - i] = static_cast<std::uint8_t>(in[j] >> 1);
  AppendBlock(payload, stage, n - i);  // last stored bytes
  for (; i < n; i += kGroup, ++k) {
    unsigned bits = 0;
    for (std::size_t j = 0; j < kGroup && i + j < n; ++j) bits |= (in[i + j] & 1u) << j;
    bitBytes[k] = static_cast<std::uint8_t>(bits);
  }
  AppendBlock(payload, bitBytes.get(), c);  // bit bytes
  return payload;
}

DecodeResult DecodeEliminator128FixLow(ByteSpan payload) {
  const std::size_t t = payload.size();
  // n + ceil(n / 7) <= t, so every bit byte read lies inside the payload; a step
  // reads eight bit bytes of whole groups only.
  const std::size_t n = t - (t + 7) / 8;
  const std::uint8_t* stored = payload.data();
  const std::uint8_t* bitBytes = stored + n;
  Bytes outBytes;
  outBytes.reserve(n);
  alignas(64) std::uint8_t stage[kStageBytes];
  std::size_t i = 0;
  for (std::size_t steps; (steps = std::min(StepsIn(n - i), kStageBytes / kStep)) > 0;) {
    DecodeSteps(stored + i, bitBytes + i / kGroup, steps, stage);
    AppendBlock(outBytes, stage, steps * kStep);
    i += steps * kStep;
  }
  for (std::size_t j = i; j < n; ++j) stage[j - i] = Restore(stored[j], (bitBytes[j / kGroup] >> (j % kGroup)) & 1u);
  AppendBlock(outBytes, stage, n - i);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
