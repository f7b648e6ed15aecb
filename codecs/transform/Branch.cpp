// Branch x86 (type 65) and Branch ARM64 (type 66): relative branch targets made
// absolute, so that calls of one function from many places become one repeated
// value. The payload is the input with the converted fields changed in place.
#include <algorithm>
#include <cstring>

#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"
#include "core/ByteIO.h"

namespace zelvo {

namespace {

// The operands that convert: 32-bit values whose top byte is 00 or FF.
// Adding 2^24 takes a top byte of FF to 00 and 00 to 01, and every other to
// 02 or more: one test without a branch.
inline bool NearOperand(std::uint32_t v) { return (v + 0x01000000u) >> 25 == 0; }

// (v + delta) mod 2^25, sign-extended to 32 bits.
inline std::uint32_t Near25(std::uint32_t v) {
  v &= 0x01FFFFFFu;
  return (v & 0x01000000u) != 0 ? v | 0xFE000000u : v;
}

namespace arm64 {

// A BL converts when its word offset, imm26 as a signed number, is within
// [-2^21, 2^21) (8 MiB either way): words of data that happen to look like a
// BL mostly fall outside, and stay. Adding 2^21 leaves bits 22 to 25 clear
// exactly for those.
inline bool NearCall(std::uint32_t x) { return ((x + 0x00200000u) & 0x03C00000u) == 0; }

// v mod 2^22, sign-extended to 26 bits: again a near offset.
inline std::uint32_t Near22(std::uint32_t v) {
  v &= 0x003FFFFFu;
  return v | ((0u - (v & 0x00200000u)) & 0x03C00000u);
}

// ADRP's 21-bit page offset immhi:immlo (bits 5 to 23 and 29 to 30).
inline std::uint32_t AdrpField(std::uint32_t x) { return ((x >> 29) & 3u) | (((x >> 5) & 0x7FFFFu) << 2); }

inline std::uint32_t WithAdrpField(std::uint32_t x, std::uint32_t field) {
  return (x & 0x9F00001Fu) | ((field & 3u) << 29) | ((field >> 2) << 5);
}

// An ADRP converts when its page offset is within [-2^16, 2^16) pages
// (256 MiB either way), for the same reason as a BL.
inline bool NearPage(std::uint32_t field) { return ((field + 0x00010000u) & 0x001E0000u) == 0; }

// v mod 2^17, sign-extended to 21 bits.
inline std::uint32_t Near17(std::uint32_t v) {
  v &= 0x0001FFFFu;
  return v | ((0u - (v & 0x00010000u)) & 0x001E0000u);
}

}  // namespace arm64

// The next position the scan stops at: an E8 or E9 with room for its operand,
// or a position past n - 5 when there is none.
std::size_t NextOpcode(const std::uint8_t* b, std::size_t i, std::size_t n) {
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops()) return transform::simd::FindCallOrJump(b, i, n - 4);
#endif
  while (i + 5 <= n && (b[i] & 0xFE) != 0xE8) ++i;
  return i;
}

// The operand of the E8 or E9 at `in + i` (with room for it) into `to`,
// converted when near. It is written either way: whether an operand is near is
// close to random, and a select costs less than the branches it would mispredict.
template <bool Decode>
inline void ConvertX86At(const std::uint8_t* in, std::size_t i, std::uint8_t* to) {
  const std::uint32_t v = transform::LoadElement<std::uint32_t, false>(in + i + 1);
  const auto next = static_cast<std::uint32_t>(i + 5);
  const std::uint32_t converted = Near25(Decode ? v - next : v + next);
  transform::StoreElement<std::uint32_t, false>(to, NearOperand(v) ? converted : v);
}

// The scan stops at each E8 or E9 and goes on after its operand, whether that
// converted or not. `b` holds a copy of the n bytes of `in`; the scan reads
// `in` and writes the converted operands into `b` (an operand is never read
// again once converted: the scan goes on past it).
template <bool Decode>
void ConvertX86(const std::uint8_t* in, std::uint8_t* b, std::size_t n) {
  if (n < 5) return;
  std::size_t i = 0;
#if ZELVO_X86_INTRINSICS
  // 32 bytes a step while every opcode found has its operand inside the input;
  // the operand bytes of an opcode are taken out of the step's mask.
  if (transform::simd::VectorLoops()) {
    // The first two opcodes of a step take no branch (most steps have at
    // most two): an empty slot stands at c + 32 (so a step needs 37 bytes)
    // and writes into `sink`.
    std::uint8_t sink[4];
    for (std::size_t c = 0; c + 37 <= n; c += 32) {
      std::uint64_t found = transform::simd::CallOrJumpMask(in + c);
      if (i > c) found &= ~std::uint64_t{0} << (i - c);
      for (int slot = 0; slot < 2; ++slot) {
        const auto t = static_cast<unsigned>(__builtin_ctzll(found | std::uint64_t{1} << 32));
        const bool live = found != 0;
        ConvertX86At<Decode>(in, c + t, live ? b + c + t + 1 : sink);
        i = live ? c + t + 5 : i;
        found &= ~(std::uint64_t{0x1F} << t);
      }
      while (found != 0) {
        const auto t = static_cast<unsigned>(__builtin_ctzll(found));
        ConvertX86At<Decode>(in, c + t, b + c + t + 1);
        found &= ~(std::uint64_t{0x1F} << t);
        i = c + t + 5;
      }
      i = std::max(i, c + 32);
    }
  }
#endif
  for (i = NextOpcode(in, i, n); i + 5 <= n; i = NextOpcode(in, i, n)) {
    ConvertX86At<Decode>(in, i, b + i + 1);
    i += 5;
  }
}

template <bool Decode>
void ConvertArm64(std::uint8_t* b, std::size_t n, std::size_t from) {
  const std::span<const std::uint8_t> bytes(b, n);
  for (std::size_t i = from; i + 4 <= n; i += 4) {
    std::uint32_t x = ReadLE32(bytes, i);
    if ((x & 0xFC000000u) == 0x94000000u) {
      if (!arm64::NearCall(x)) continue;
      const auto pc = static_cast<std::uint32_t>(i >> 2);
      x = (x & 0xFC000000u) | arm64::Near22(Decode ? x - pc : x + pc);
    } else if ((x & 0x9F000000u) == 0x90000000u) {
      const std::uint32_t imm = arm64::AdrpField(x);
      if (!arm64::NearPage(imm)) continue;
      const auto page = static_cast<std::uint32_t>(i >> 12);
      x = arm64::WithAdrpField(x, arm64::Near17(Decode ? imm - page : imm + page));
    } else {
      continue;
    }
    WriteLE32(b + i, x);
  }
}

// The input copied into `out` after `room` bytes and converted there, in one
// pass over the output: the vector loop converts while it copies, the plain
// loop converts the copied rest in place.
template <bool Decode>
void X86Of(ByteSpan input, std::size_t room, ByteSink& out) {
  std::uint8_t* b = out.Resize(room + input.size()) + room;
  if (input.empty()) return;
  std::memcpy(b, input.data(), input.size());
  ConvertX86<Decode>(input.data(), b, input.size());
}

template <bool Decode>
void Arm64Of(ByteSpan input, std::size_t room, ByteSink& out) {
  const std::size_t n = input.size();
  std::uint8_t* b = out.Resize(room + n) + room;
  std::size_t done = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops() && n < (std::size_t{1} << 34))
    done = Decode ? transform::simd::Arm64Decode(input.data(), n, b) : transform::simd::Arm64Encode(input.data(), n, b);
#endif
  if (done < n) std::memcpy(b + done, input.data() + done, n - done);
  ConvertArm64<Decode>(b, n, done);
}

}  // namespace

void EncodeBranchX86Into(ByteSpan input, std::size_t room, ByteSink& out) { X86Of<false>(input, room, out); }

// The scan reads each operand before it writes it and never comes back to it,
// and opcode bytes are never written, so the input may be its own copy.
void EncodeBranchX86InPlace(MutableByteSpan payload) {
  ConvertX86<false>(payload.data(), payload.data(), payload.size());
}

void EncodeBranchArm64Into(ByteSpan input, std::size_t room, ByteSink& out) { Arm64Of<false>(input, room, out); }

DecodeResult DecodeBranchX86Into(ByteSpan payload, ByteSink& out) {
  if (!transform::FitsDecodeLimit(payload.size())) return transform::OutputTooLarge(payload.size());
  X86Of<true>(payload, 0, out);
  return DecodeResult::Ok({});
}

DecodeResult DecodeBranchArm64Into(ByteSpan payload, ByteSink& out) {
  if (!transform::FitsDecodeLimit(payload.size())) return transform::OutputTooLarge(payload.size());
  Arm64Of<true>(payload, 0, out);
  return DecodeResult::Ok({});
}

}  // namespace zelvo
