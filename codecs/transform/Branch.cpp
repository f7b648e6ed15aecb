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

// The reach of Branch x86 in an input of n bytes: the smallest k >= 1 with
// 2^k >= n, at most 31. An operand is near when, as a signed number, it lies
// in [-2^k, 2^k): every call from the file to a place in the file is near.
unsigned X86Reach(std::size_t n) {
  unsigned k = 1;
  while (k < 31 && (std::size_t{1} << k) < n) ++k;
  return k;
}

// Adding 2^k takes the near values to [0, 2^(k+1)) and every other above it.
inline bool NearX86(std::uint32_t v, unsigned k) {
  return std::uint64_t{static_cast<std::uint32_t>(v + (std::uint32_t{1} << k))} >> (k + 1) == 0;
}

// v mod 2^(k+1), sign-extended to 32 bits: again a near value.
inline std::uint32_t WrapX86(std::uint32_t v, unsigned k) {
  const auto mask = static_cast<std::uint32_t>((std::uint64_t{2} << k) - 1);
  v &= mask;
  return (v >> k & 1u) != 0 ? v | ~mask : v;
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
  while (i + 5 <= n && (b[i] & 0xFE) != 0xE8) ++i;
  return i;
}

// The operand's new value (little-endian) for the E8 or E9 at `in + i`,
// visited with reach k, and whether it is handled. The encoder tests the
// operand v (little-endian) first: a near v becomes the big-endian bytes of
// (v + i + 5) wrapped; else a v whose bytes read big-endian are near has its
// bytes reversed. The decoder tests the big-endian reading first, so each
// undoes the other's case.
template <bool Decode>
inline std::uint32_t ConvertedX86(const std::uint8_t* in, std::size_t i, unsigned k, bool& handled) {
  const std::uint32_t v = transform::LoadElement<std::uint32_t, false>(in + i + 1);
  const std::uint32_t reversed = __builtin_bswap32(v);
  const auto next = static_cast<std::uint32_t>(i + 5);
  const bool first = NearX86(Decode ? reversed : v, k);
  handled = first || NearX86(Decode ? v : reversed, k);
  const std::uint32_t target = Decode ? WrapX86(reversed - next, k) : __builtin_bswap32(WrapX86(v + next, k));
  return first ? target : reversed;
}

// The E8 or E9 at `in + i` (with room for its operand), visited with reach k;
// `refusedEnd` is 4 past the last refused opcode. Writes the operand's new
// bytes to `to` when it is handled and returns the next position to visit.
template <bool Decode>
inline std::size_t ConvertX86At(const std::uint8_t* in, std::size_t i, std::uint8_t* to, unsigned k,
                                std::size_t& refusedEnd) {
  if (i < refusedEnd) return i + 1;
  bool handled = false;
  const std::uint32_t converted = ConvertedX86<Decode>(in, i, k, handled);
  if (handled) {
    transform::StoreElement<std::uint32_t, false>(to, converted);
    return i + 5;
  }
  refusedEnd = i + 4;
  return i + 1;
}

#if ZELVO_X86_INTRINSICS
// The offsets of the opcodes in one chunk of the input, from its start, and
// room for the 8 entries past them that the operand loop reads.
struct X86Chunk {
  static constexpr std::size_t kLength = 2048;
  std::size_t count = 0;
  std::uint32_t offsets[kLength + 8];
};

// The positions below the returned one (a multiple of 64, at most n - 4),
// converted as the plain loop below converts them, in chunks: the vector loops
// list a chunk's opcodes and work out each one's new operand and whether it
// is near, then each is settled in turn without a branch. `from` is the first
// position that may be handled next: 5 past a handled opcode, 4 past a refused
// one (those between are passed over), and an opcode before it is neither
// handled nor refused. When `copy` is set, `b` gets all the bytes of `in`: a
// chunk's bytes as its opcodes are listed, which is done a chunk ahead (and
// the bytes past the last chunk copied before it is settled), since the last
// operands of a chunk may reach into the next. Operands are read before any
// of their chunk is written; in place, the only bytes so read that the plain
// loop would read after a write are inside a handled operand, where no
// position is visited.
template <bool Decode>
std::size_t ConvertX86Vector(const std::uint8_t* in, std::uint8_t* b, std::size_t n, unsigned k, bool copy,
                             std::size_t& from) {
  constexpr std::size_t kChunk = X86Chunk::kLength;
  X86Chunk chunks[2];
  std::uint32_t converted[kChunk + 8];
  std::uint32_t near[kChunk + 8];
  std::uint8_t unused[4];
  const std::size_t end = n < 68 ? 0 : (n - 4) / 64 * 64;
  const auto list = [&](X86Chunk& chunk, std::size_t start) {
    chunk.count = transform::simd::CallOrJumpOffsets(in + start, std::min(kChunk, end - start), chunk.offsets,
                                                     copy ? b + start : nullptr);
    std::fill(chunk.offsets + chunk.count, chunk.offsets + chunk.count + 8, 0u);
  };
  std::size_t next = 0;
  if (end > 0) list(chunks[0], 0);
  for (std::size_t c = 0, start = 0; start < end; start += kChunk, c ^= 1) {
    if (start + kChunk < end) {
      list(chunks[c ^ 1], start + kChunk);
    } else if (copy) {
      std::memcpy(b + end, in + end, n - end);
    }
    const X86Chunk& chunk = chunks[c];
    transform::simd::BranchX86Operands(in + start, static_cast<std::uint32_t>(start), chunk.offsets, chunk.count, k,
                                       Decode, converted, near);
    // Only `next` carries from one opcode to the next: one comparison and one
    // selection. A mask of all ones or none stands for the test of the
    // operand's store, so that the compiler has no test to branch on.
    for (std::size_t t = 0; t < chunk.count; ++t) {
      const std::size_t i = start + chunk.offsets[t];
      const std::size_t after = i + 4 + (near[t] & 1u);
      const bool visited = i >= next;
      const std::size_t handled =
          (std::size_t{0} - static_cast<std::size_t>(visited)) & (std::size_t{0} - (near[t] & 1u));
      const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(b + i + 1) & handled) |
                                (reinterpret_cast<std::uintptr_t>(unused) & ~handled);
      transform::StoreElement<std::uint32_t, false>(reinterpret_cast<std::uint8_t*>(to), converted[t]);
      next = visited ? after : next;
    }
  }
  from = next;
  return end;
}
#endif

// `b` holds a copy of the n bytes of `in` (or gets it here when `copy` is
// set, the scan copying as it goes); the scan reads `in` and writes the
// handled operands into `b`. Every test reads bytes as `in` holds them: an
// operand handled is passed over, and no operand within 3 bytes after a
// refused opcode is handled, so no handled operand overlaps one tested before.
template <bool Decode>
void ConvertX86(const std::uint8_t* in, std::uint8_t* b, std::size_t n, bool copy) {
  const unsigned k = X86Reach(n);
  std::size_t i = 0;
  std::size_t copied = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops()) {
    const std::size_t done = ConvertX86Vector<Decode>(in, b, n, k, copy, i);
    if (done > 0) copied = n;
    i = std::max(i, done);
  }
#endif
  if (copy) std::memcpy(b + copied, in + copied, n - copied);
  if (n < 5) return;
  std::size_t refusedEnd = 0;
  for (i = NextOpcode(in, i, n); i + 5 <= n; i = NextOpcode(in, i, n))
    i = ConvertX86At<Decode>(in, i, b + i + 1, k, refusedEnd);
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

// The input copied into `out` after `room` bytes and converted there: the scan
// reads the input and writes the operands it handles into the copy.
template <bool Decode>
void X86Of(ByteSpan input, std::size_t room, ByteSink& out) {
  std::uint8_t* b = out.Resize(room + input.size()) + room;
  if (input.empty()) return;
  ConvertX86<Decode>(input.data(), b, input.size(), true);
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
  ConvertX86<false>(payload.data(), payload.data(), payload.size(), false);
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
