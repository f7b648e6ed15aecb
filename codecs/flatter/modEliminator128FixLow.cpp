#include "codecs/flatter/modEliminator128FixLow.h"

namespace zelvo {

namespace {

constexpr std::size_t kGroup = 7;
// Groups per block: fixed-size inner loops the compiler turns into vector code.
constexpr std::size_t kBlockGroups = 8;
constexpr std::size_t kBlock = kGroup * kBlockGroups;

// Bit 0 of `count` bytes, the first byte's in bit 0.
inline std::uint8_t GatherLowBits(const std::uint8_t* in, std::size_t count) {
  unsigned bits = 0;
  for (std::size_t j = 0; j < count; ++j) bits |= (in[j] & 1u) << j;
  return static_cast<std::uint8_t>(bits);
}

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
  std::size_t k = 0;
  for (; n - i >= kBlock; i += kBlock, k += kBlockGroups) {
    for (std::size_t j = 0; j < kBlock; ++j) stored[i + j] = static_cast<std::uint8_t>(in[i + j] >> 1);
    for (std::size_t g = 0; g < kBlockGroups; ++g) bitBytes[k + g] = GatherLowBits(in + i + g * kGroup, kGroup);
  }
  for (std::size_t j = i; j < n; ++j) stored[j] = static_cast<std::uint8_t>(in[j] >> 1);
  for (; i < n; i += kGroup) bitBytes[k++] = GatherLowBits(in + i, n - i < kGroup ? n - i : kGroup);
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
  std::size_t k = 0;
  for (; n - i >= kBlock; i += kBlock, k += kBlockGroups) {
    std::uint8_t low[kBlock];
    for (std::size_t g = 0; g < kBlockGroups; ++g)
      for (std::size_t j = 0; j < kGroup; ++j)
        low[g * kGroup + j] = static_cast<std::uint8_t>((bitBytes[k + g] >> j) & 1u);
    for (std::size_t j = 0; j < kBlock; ++j) out[i + j] = Restore(stored[i + j], low[j]);
  }
  for (; i < n; ++i) out[i] = Restore(stored[i], (bitBytes[i / kGroup] >> (i % kGroup)) & 1u);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
