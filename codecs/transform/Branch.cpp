// Branch x86 (type 65) and Branch ARM64 (type 66): relative branch targets made
// absolute, so that calls of one function from many places become one repeated
// value. The payload is the input with the converted fields changed in place.
#include <cstring>

#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"
#include "core/ByteIO.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

// The operands that convert: 32-bit values whose top byte is 00 or FF.
inline bool NearOperand(std::uint32_t v) {
  const std::uint32_t top = v >> 24;
  return top == 0 || top == 0xFF;
}

// (v + delta) mod 2^25, sign-extended to 32 bits.
inline std::uint32_t Near25(std::uint32_t v) {
  v &= 0x01FFFFFFu;
  return (v & 0x01000000u) != 0 ? v | 0xFE000000u : v;
}

// The next position the scan stops at: an E8 or E9 with room for its operand,
// or a position past n - 5 when there is none.
std::size_t NextOpcode(const std::uint8_t* b, std::size_t i, std::size_t n) {
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops()) return transform::simd::FindCallOrJump(b, i, n - 4);
#endif
  while (i + 5 <= n && (b[i] & 0xFE) != 0xE8) ++i;
  return i;
}

template <bool Decode>
void ConvertX86(std::uint8_t* b, std::size_t n) {
  if (n < 5) return;
  for (std::size_t i = NextOpcode(b, 0, n); i + 5 <= n; i = NextOpcode(b, i, n)) {
    const std::uint32_t v = ReadLE32(std::span<const std::uint8_t>(b, n), i + 1);
    if (NearOperand(v)) {
      const auto next = static_cast<std::uint32_t>(i + 5);
      WriteLE32(b + i + 1, Near25(Decode ? v - next : v + next));
    }
    i += 5;
  }
}

template <bool Decode>
void ConvertArm64(std::uint8_t* b, std::size_t n, std::size_t from) {
  const std::span<const std::uint8_t> bytes(b, n);
  for (std::size_t i = from; i + 4 <= n; i += 4) {
    std::uint32_t x = ReadLE32(bytes, i);
    if ((x & 0x7C000000u) == 0x14000000u) {
      const auto pc = static_cast<std::uint32_t>(i >> 2);
      const std::uint32_t imm = x & 0x03FFFFFFu;
      x = (x & 0xFC000000u) | ((Decode ? imm - pc : imm + pc) & 0x03FFFFFFu);
    } else if ((x & 0x9F000000u) == 0x90000000u) {
      const auto page = static_cast<std::uint32_t>(i >> 12);
      const std::uint32_t imm = ((x >> 29) & 3u) | (((x >> 5) & 0x7FFFFu) << 2);
      const std::uint32_t converted = (Decode ? imm - page : imm + page) & 0x1FFFFFu;
      x = (x & 0x9F00001Fu) | ((converted & 3u) << 29) | ((converted >> 2) << 5);
    } else {
      continue;
    }
    WriteLE32(b + i, x);
  }
}

Bytes CopyOf(ByteSpan input) {
  Bytes out = LargeBytes(input.size());
  if (!input.empty()) std::memcpy(out.data(), input.data(), input.size());
  return out;
}

// The vector loop converts while it copies; the plain loop converts the copied
// rest in place.
template <bool Decode>
Bytes Arm64Of(ByteSpan input) {
  const std::size_t n = input.size();
  std::size_t done = 0;
  Bytes out;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops() && n < (std::size_t{1} << 34)) {
    out = LargeBytes(n);
    done = Decode ? transform::simd::Arm64Decode(input.data(), n, out.data())
                  : transform::simd::Arm64Encode(input.data(), n, out.data());
    if (done < n) std::memcpy(out.data() + done, input.data() + done, n - done);
  }
#endif
  if (done == 0) out = CopyOf(input);
  ConvertArm64<Decode>(out.data(), n, done);
  return out;
}

}  // namespace

Bytes EncodeBranchX86(ByteSpan input) {
  Bytes out = CopyOf(input);
  ConvertX86<false>(out.data(), out.size());
  return out;
}

Bytes EncodeBranchArm64(ByteSpan input) { return Arm64Of<false>(input); }

DecodeResult DecodeBranchX86(ByteSpan payload) {
  if (!transform::FitsDecodeLimit(payload.size())) return transform::OutputTooLarge(payload.size());
  Bytes out = CopyOf(payload);
  ConvertX86<true>(out.data(), out.size());
  return DecodeResult::Ok(std::move(out));
}

DecodeResult DecodeBranchArm64(ByteSpan payload) {
  if (!transform::FitsDecodeLimit(payload.size())) return transform::OutputTooLarge(payload.size());
  return DecodeResult::Ok(Arm64Of<true>(payload));
}

}  // namespace zelvo
