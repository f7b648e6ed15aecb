// The driver shared by Eliminator 128 Fix Low and High, which move one bit of
// every byte out: the stored bytes (the byte without that bit, 0..127), then one
// bit byte per seven input bytes holding the moved bits, bit j of bit byte k being
// the bit of input byte 7k + j. A policy names the bit:
//   Stored(b), Bit(b), Restore(stored, bit)   byte by byte;
//   MoveMask(x), Kept(x), RestoreVec(x, ones) sixteen bytes at a time (x86), where
//   `ones` has 0xFF in the lanes whose bit is set.
#pragma once

#include <memory>

#include "codecs/flatter/FlatterBlocks.h"
#include "core/LargePages.h"

namespace zelvo::flatter {

namespace moved_bit {

inline constexpr std::size_t kGroup = 7;
// Eight groups per vector step: 56 bytes, read as four 16-byte vectors (the last
// one reaches eight bytes past the step, so a step needs 64 bytes to exist).
inline constexpr std::size_t kStep = 8 * kGroup;
inline constexpr std::size_t kStepReach = 64;

// Number of whole steps that fit in `left` bytes when each needs kStepReach.
inline std::size_t StepsIn(std::size_t left) { return left < kStepReach ? 0 : (left - (kStepReach - kStep)) / kStep; }

// Encodes `steps` whole steps: stored bytes into `stored`, bit bytes into `bitBytes`.
template <typename Policy>
void EncodeSteps(const std::uint8_t* in, std::size_t steps, std::uint8_t* stored, std::uint8_t* bitBytes) {
  for (std::size_t s = 0; s < steps; ++s, in += kStep, stored += kStep, bitBytes += 8) {
    std::uint64_t mask = 0;
#if ZELVO_FLATTER_X86
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * v));
      mask |= static_cast<std::uint64_t>(Policy::MoveMask(x)) << (16 * v);
      const __m128i kept = Policy::Kept(x);
      if (v < 3)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + 16 * v), kept);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(stored + 48), kept);
    }
#else
    for (std::size_t j = 0; j < kStep; ++j) {
      stored[j] = Policy::Stored(in[j]);
      mask |= static_cast<std::uint64_t>(Policy::Bit(in[j])) << j;
    }
#endif
    Store64(bitBytes, SplitSevens(mask));
  }
}

// Decodes `steps` whole steps from stored bytes and their bit bytes into `out`.
template <typename Policy>
void DecodeSteps(const std::uint8_t* stored, const std::uint8_t* bitBytes, std::size_t steps, std::uint8_t* out) {
  for (std::size_t s = 0; s < steps; ++s, stored += kStep, bitBytes += 8, out += kStep) {
    const std::uint64_t mask = JoinSevens(Load64(bitBytes));
#if ZELVO_FLATTER_X86
    for (unsigned v = 0; v < 4; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 16 * v));
      const __m128i y = Policy::RestoreVec(x, BitsToBytes(static_cast<unsigned>(mask >> (16 * v))));
      if (v < 3)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), y);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 48), y);
    }
#else
    for (std::size_t j = 0; j < kStep; ++j) out[j] = Policy::Restore(stored[j], static_cast<unsigned>((mask >> j) & 1u));
#endif
  }
}

}  // namespace moved_bit

template <typename Policy>
Bytes EncodeMovedBit(ByteSpan bytes, std::size_t room) {
  using namespace moved_bit;
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t c = n / kGroup + (n % kGroup != 0 ? 1 : 0);
  Bytes payload;
  ReserveLarge(payload, room + n + c);
  payload.resize(room);
  // The bit bytes follow all stored bytes, so they wait in a side buffer.
  const std::unique_ptr<std::uint8_t[]> bitBytes(new std::uint8_t[c + 1]);
  alignas(64) std::uint8_t stage[kStageBytes];
  std::size_t i = 0;
  std::size_t k = 0;
  for (std::size_t steps; (steps = std::min(StepsIn(n - i), kStageBytes / kStep)) > 0;) {
    EncodeSteps<Policy>(in + i, steps, stage, bitBytes.get() + k);
    AppendBlock(payload, stage, steps * kStep);  // stored bytes
    i += steps * kStep;
    k += steps * 8;
  }
  for (std::size_t j = i; j < n; ++j) stage[j - i] = Policy::Stored(in[j]);
  AppendBlock(payload, stage, n - i);  // last stored bytes
  for (; i < n; i += kGroup, ++k) {
    unsigned bits = 0;
    for (std::size_t j = 0; j < kGroup && i + j < n; ++j) bits |= Policy::Bit(in[i + j]) << j;
    bitBytes[k] = static_cast<std::uint8_t>(bits);
  }
  AppendBlock(payload, bitBytes.get(), c);  // bit bytes
  return payload;
}

template <typename Policy>
DecodeResult DecodeMovedBit(ByteSpan payload) {
  using namespace moved_bit;
  const std::size_t t = payload.size();
  // n + ceil(n / 7) <= t, so every bit byte read lies inside the payload; a step
  // reads eight bit bytes of whole groups only.
  const std::size_t n = t - (t + 7) / 8;
  const std::uint8_t* stored = payload.data();
  const std::uint8_t* bitBytes = stored + n;
  Bytes outBytes;
  ReserveLarge(outBytes, n);
  alignas(64) std::uint8_t stage[kStageBytes];
  std::size_t i = 0;
  for (std::size_t steps; (steps = std::min(StepsIn(n - i), kStageBytes / kStep)) > 0;) {
    DecodeSteps<Policy>(stored + i, bitBytes + i / kGroup, steps, stage);
    AppendBlock(outBytes, stage, steps * kStep);
    i += steps * kStep;
  }
  for (std::size_t j = i; j < n; ++j)
    stage[j - i] = Policy::Restore(stored[j], (bitBytes[j / kGroup] >> (j % kGroup)) & 1u);
  AppendBlock(outBytes, stage, n - i);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo::flatter
