#include "codecs/flatter/mod8To6_6To8.h"

namespace zelvo {

namespace {

// Groups per block: fixed-size inner loops the compiler turns into vector code.
constexpr std::size_t kBlockGroups = 16;

unsigned GroupSizeOf(FormatType tag) { return TypeByteOf(tag) == 0x10 ? 3u : 4u; }

// The low two bits of `count` bytes, the first byte's in bits 0-1.
inline std::uint8_t PackLowBits(const std::uint8_t* in, unsigned count) {
  unsigned packed = 0;
  for (unsigned j = 0; j < count; ++j) packed |= (in[j] & 3u) << (2 * j);
  return static_cast<std::uint8_t>(packed);
}

template <unsigned G>
void EncodeWithGroup(const std::uint8_t* in, std::size_t n, std::uint8_t* high, std::uint8_t* packed) {
  constexpr std::size_t kBlock = G * kBlockGroups;
  std::size_t i = 0;
  std::size_t k = 0;
  for (; n - i >= kBlock; i += kBlock, k += kBlockGroups) {
    for (std::size_t j = 0; j < kBlock; ++j) high[i + j] = static_cast<std::uint8_t>(in[i + j] >> 2);
    for (std::size_t g = 0; g < kBlockGroups; ++g) packed[k + g] = PackLowBits(in + i + g * G, G);
  }
  for (std::size_t j = i; j < n; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);
  for (; n - i >= G; i += G) packed[k++] = PackLowBits(in + i, G);
  if (i < n) packed[k] = PackLowBits(in + i, static_cast<unsigned>(n - i));  // partial last group
}

template <unsigned G>
void DecodeWithGroup(const std::uint8_t* high, const std::uint8_t* packed, std::size_t n, std::uint8_t* out) {
  constexpr std::size_t kBlock = G * kBlockGroups;
  std::size_t i = 0;
  std::size_t k = 0;
  for (; n - i >= kBlock; i += kBlock, k += kBlockGroups) {
    std::uint8_t low[kBlock];
    for (std::size_t g = 0; g < kBlockGroups; ++g)
      for (unsigned j = 0; j < G; ++j) low[g * G + j] = static_cast<std::uint8_t>((packed[k + g] >> (2 * j)) & 3u);
    for (std::size_t j = 0; j < kBlock; ++j)
      out[i + j] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(high[i + j] << 2) | low[j]);
  }
  for (; i < n; ++i) {
    const std::size_t group = i / G;
    const unsigned pos = static_cast<unsigned>(i % G);
    const unsigned low = (packed[group] >> (2 * pos)) & 3u;
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(high[i] << 2) | low);
  }
}

}  // namespace

Bytes Encode8To6(ByteSpan bytes, FormatType tag) {
  const unsigned g = GroupSizeOf(tag);
  const std::size_t n = bytes.size();
  const std::size_t c = n / g + (n % g != 0 ? 1 : 0);
  Bytes payload(n + c);
  // high part at 0, packed part at n
  if (g == 3)
    EncodeWithGroup<3>(bytes.data(), n, payload.data(), payload.data() + n);
  else
    EncodeWithGroup<4>(bytes.data(), n, payload.data(), payload.data() + n);
  return payload;
}

DecodeResult Decode6To8(ByteSpan payload, FormatType tag) {
  const unsigned g = GroupSizeOf(tag);
  const std::size_t t = payload.size();
  const std::size_t c = t / (g + 1) + (t % (g + 1) != 0 ? 1 : 0);
  // n + ceil(n / g) <= t for this n, so every packed byte read lies inside the
  // payload; a length with t mod (g + 1) = 1 leaves its last byte unread.
  const std::size_t n = t - c;
  Bytes out(n);
  if (g == 3)
    DecodeWithGroup<3>(payload.data(), payload.data() + n, n, out.data());
  else
    DecodeWithGroup<4>(payload.data(), payload.data() + n, n, out.data());
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
