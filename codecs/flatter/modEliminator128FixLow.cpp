#include "codecs/flatter/modEliminator128FixLow.h"

#include <bit>
#include <cstring>

namespace zelvo {

namespace {

static_assert(std::endian::native == std::endian::little, "the word-wide loops read bytes as little-endian words");

constexpr std::size_t kGroup = 7;
constexpr std::size_t kBlockGroups = 8;
constexpr std::size_t kBlock = kGroup * kBlockGroups;
// Bit 0 of each of seven bytes, and the multiplier that gathers them into bits
// 56..62 (each product term lands on its own bit, so nothing carries).
constexpr std::uint64_t kBit0OfSeven = 0x0001010101010101ull;
constexpr std::uint64_t kGather = 0x0102040810204080ull;
// The multiplier that spreads bits 0..6 of a byte to bit 0 of bytes 0..6.
constexpr std::uint64_t kSpread = 0x0002040810204081ull;

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline void Store64(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

inline std::uint8_t Restore(std::uint8_t stored, unsigned bit) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(stored << 1) | bit);
}

}  // namespace

Bytes EncodeEliminator128FixLow(ByteSpan bytes) {
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t c = n / kGroup + (n % kGroup != 0 ? 1 : 0);
  Bytes payload(n + c);
  std::uint8_t* stored = payload.data();  // stored bytes at 0
  std::uint8_t* bitBytes = stored + n;    // bit bytes at n
  std::size_t i = 0;
  // Blocks of eight groups: the stored bytes in one vector loop, the bit bytes
  // gathered by one multiplication per group. A block's last group loads one byte
  // past the block, so blocks run while a byte beyond them remains.
  for (; n - i > kBlock; i += kBlock) {
    for (std::size_t j = 0; j < kBlock; ++j) stored[i + j] = static_cast<std::uint8_t>(in[i + j] >> 1);
    for (std::size_t g = 0; g < kBlockGroups; ++g)
      bitBytes[i / kGroup + g] =
          static_cast<std::uint8_t>(((Load64(in + i + g * kGroup) & kBit0OfSeven) * kGather) >> 56);
  }
  for (std::size_t j = i; j < n; ++j) stored[j] = static_cast<std::uint8_t>(in[j] >> 1);
  for (; i < n; i += kGroup) {
    unsigned bits = 0;
    for (std::size_t j = 0; j < kGroup && i + j < n; ++j) bits |= (in[i + j] & 1u) << j;
    bitBytes[i / kGroup] = static_cast<std::uint8_t>(bits);
  }
  return payload;
}

DecodeResult DecodeEliminator128FixLow(ByteSpan payload) {
  const std::size_t t = payload.size();
  // n + ceil(n / 7) <= t, so every bit byte read lies inside the payload.
  const std::size_t n = t - (t + 7) / 8;
  const std::uint8_t* stored = payload.data();
  const std::uint8_t* bitBytes = stored + n;
  Bytes outBytes(n);
  std::uint8_t* out = outBytes.data();
  std::size_t i = 0;
  // Seven bytes per step through eight-byte loads and stores (the eighth byte is
  // rewritten by the next step), while eight bytes remain; a byte loop finishes.
  for (std::size_t k = 0; n - i >= 8; i += kGroup, ++k) {
    const std::uint64_t bits = ((bitBytes[k] & 0x7Fu) * kSpread) & 0x0101010101010101ull;
    Store64(out + i, ((Load64(stored + i) << 1) & 0xFEFEFEFEFEFEFEFEull) | bits);
  }
  for (; i < n; ++i) out[i] = Restore(stored[i], (bitBytes[i / kGroup] >> (i % kGroup)) & 1u);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
