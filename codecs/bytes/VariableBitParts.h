// What the units of Variable Bit share: the class table, the bit packer and
// unpacker BitIO's order asks for, the group writer and readers, and the loops
// the units hand each other. VariableBit.cpp holds the format and its one-thread
// reader and writer, VariableBitParallel.cpp the parts run on threads,
// x86/VariableBitX86.cpp the vector loops. Not part of the codec's interface
// (VariableBit.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ByteIO.h"
#include "core/CodecTypes.h"
#include "core/X86Intrinsics.h"

namespace zelvo::variablebit {

inline constexpr std::array<std::uint8_t, 8> kOffsetBits = {0, 3, 3, 4, 4, 4, 6, 7};
inline constexpr std::array<std::uint8_t, 8> kBase = {0, 0, 8, 16, 32, 48, 64, 128};

constexpr std::uint8_t ClassOf(std::uint32_t value) {
  if (value <= 7) return 1;
  if (value <= 15) return 2;
  if (value <= 31) return 3;
  if (value <= 47) return 4;
  if (value <= 63) return 5;
  if (value <= 127) return 6;
  return 7;
}

inline constexpr std::array<std::uint8_t, 256> kClassOfValue = [] {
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

// Encodes b[from ... n) eight bytes per group while whole groups of the loop's
// step are left, from byte `from` (a multiple of 8) with the offset writer's
// state in `written` bytes plus `acc`/`count` pending bits; returns the byte it
// ended at (from plus a multiple of 8) with the state there. The offset stream
// has 8 spare bytes after its end.
using GroupEncoder = std::size_t (*)(const std::uint8_t* b, std::size_t from, std::size_t n, std::uint8_t* classes,
                                     std::uint8_t* offsets, std::size_t& written, std::uint64_t& acc,
                                     std::uint32_t& count);

// Decodes out[0 ... n) eight bytes per group while the groups' class bytes, their
// offset bits from `bit` on and the output are all there; returns the bytes done
// (a multiple of 8) and the offset bits used in `bit`.
using GroupDecoder = std::size_t (*)(const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets,
                                     std::size_t offsetLength, std::uint8_t* out, std::size_t n, std::size_t& bit);

// The offset bits of b[from ... to) (from > 0) for as many whole steps as fit;
// `i` is left at the first byte not counted.
using OffsetBitsLoop = std::size_t (*)(const std::uint8_t* b, std::size_t from, std::size_t to, std::size_t& i);

// The offset widths of the class codes of bytes [i, to) (i a multiple of 8) for
// as many whole steps as fit, added to `sum`; `fresh` (to while none was found)
// becomes the first byte that is not a repeat. Returns the byte it ended at.
using WidthSumLoop = std::size_t (*)(const std::uint8_t* classes, std::size_t classLength, std::size_t i,
                                     std::size_t to, std::size_t& sum, std::size_t& fresh);

#if ZELVO_X86_INTRINSICS
// The vector loop for the mode of this call (`fast`: the pext or pdep loop was
// chosen), or nullptr where the plain loop is to run.
GroupEncoder X86GroupEncoder(bool fast);
GroupDecoder X86GroupDecoder(bool fast);
OffsetBitsLoop X86OffsetBits();
WidthSumLoop X86WidthSums();
#endif

// Decodes out[from ... to) (VariableBit.cpp): `from` a multiple of 8, its class
// codes from code `from` on and its offsets from bit `offsetBit` on. Bytes that
// repeat one before `from` are left 0 for the caller. True when a stream ran out.
bool DecodeRange(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, std::uint8_t* out, std::size_t from,
                 std::size_t to, std::size_t offsetBit);

// ---- The parts run on threads (VariableBitParallel.cpp) ----

// The parts of an encode of n bytes (one, or up to four on threads for a large
// input, each a multiple of 32 bytes but the last): `bound` (parts + 1, the last
// n) and `startBit`, the offset bit each part starts at, from the offset bits of
// every part but the last, summed on the parts' threads while `output` is made
// (outputSize bytes) on the calling thread. Returns the number of parts.
std::size_t PlanEncodeParts(const std::uint8_t* b, std::size_t n, std::vector<std::size_t>& bound,
                            std::vector<std::size_t>& startBit, Bytes& output, std::size_t outputSize);

// A large output (n bytes) decoded in parts on threads, `output` made on the
// calling thread meanwhile; false for a payload whose streams do not hold every
// code and offset bit and for outputs too small to share.
bool DecodeInParts(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, Bytes& output, std::size_t n);

}  // namespace zelvo::variablebit
