#include "codecs/flatter/mod8To6_6To8.h"

#include <bit>
#include <cstring>

namespace zelvo {

namespace {

static_assert(std::endian::native == std::endian::little, "the word-wide loops read bytes as little-endian words");

constexpr std::uint64_t kLowTwo = 0x0303030303030303ull;
constexpr std::size_t kBlockGroups = 16;
constexpr std::size_t kBlock4 = 4 * kBlockGroups;
constexpr std::size_t kBlock3 = 3 * kBlockGroups;

unsigned GroupSizeOf(FormatType tag) { return TypeByteOf(tag) == 0x10 ? 3u : 4u; }

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline void Store64(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

// The low two bits of `count` bytes, the first byte's in bits 0-1.
inline std::uint8_t PackLowBits(const std::uint8_t* in, std::size_t count) {
  unsigned packed = 0;
  for (std::size_t j = 0; j < count; ++j) packed |= (in[j] & 3u) << (2 * j);
  return static_cast<std::uint8_t>(packed);
}

inline std::uint8_t Restore(std::uint8_t high, unsigned low) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(high << 2) | low);
}

// The decoders move eight bytes at a time (two groups of four, or two of three
// with two spare bytes that the next step overwrites) while eight bytes remain,
// and a byte loop finishes the rest.

void EncodeGroupsOf4(const std::uint8_t* in, std::size_t n, std::uint8_t* high, std::uint8_t* packed) {
  std::size_t i = 0;
  // Blocks of sixteen groups: the high part in one vector loop, the packed bytes
  // from one four-byte word per group.
  for (; n - i >= kBlock4; i += kBlock4) {
    for (std::size_t j = 0; j < kBlock4; ++j) high[i + j] = static_cast<std::uint8_t>(in[i + j] >> 2);
    for (std::size_t g = 0; g < kBlockGroups; ++g) packed[i / 4 + g] = PackLowBits(in + i + 4 * g, 4);
  }
  for (std::size_t j = i; j < n; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);
  for (; i < n; i += 4) packed[i / 4] = PackLowBits(in + i, n - i < 4 ? n - i : 4);
}

void EncodeGroupsOf3(const std::uint8_t* in, std::size_t n, std::uint8_t* high, std::uint8_t* packed) {
  std::size_t i = 0;
  // Blocks of sixteen groups: the high part in one vector loop, the packed bytes
  // two groups at a time from one eight-byte word (the last word reaches two
  // bytes past the block, so a block needs them to exist).
  for (; n - i >= kBlock3 + 2; i += kBlock3) {
    for (std::size_t j = 0; j < kBlock3; ++j) high[i + j] = static_cast<std::uint8_t>(in[i + j] >> 2);
    for (std::size_t g = 0; g < kBlockGroups; g += 2) {
      const std::uint64_t low = Load64(in + i + 3 * g) & 0x0000030303030303ull;
      const std::uint64_t fields = low | (low >> 6) | (low >> 12);
      packed[i / 3 + g] = static_cast<std::uint8_t>(fields & 0x3F);
      packed[i / 3 + g + 1] = static_cast<std::uint8_t>((fields >> 24) & 0x3F);
    }
  }
  for (std::size_t j = i; j < n; ++j) high[j] = static_cast<std::uint8_t>(in[j] >> 2);
  for (; i < n; i += 3) packed[i / 3] = PackLowBits(in + i, n - i < 3 ? n - i : 3);
}

void DecodeGroupsOf4(const std::uint8_t* high, const std::uint8_t* packed, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
  for (std::size_t k = 0; n - i >= 8; i += 8, k += 2) {
    std::uint64_t low = packed[k] | (static_cast<std::uint64_t>(packed[k + 1]) << 32);
    low = (low | (low << 12)) & 0x000F000F000F000Full;
    low = (low | (low << 6)) & kLowTwo;
    Store64(out + i, ((Load64(high + i) << 2) & ~kLowTwo) | low);
  }
  for (; i < n; ++i) out[i] = Restore(high[i], (packed[i / 4] >> (2 * (i % 4))) & 3u);
}

void DecodeGroupsOf3(const std::uint8_t* high, const std::uint8_t* packed, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
  for (std::size_t k = 0; n - i >= 8; i += 6, k += 2) {
    std::uint64_t low = (packed[k] & 0x3Fu) | (static_cast<std::uint64_t>(packed[k + 1] & 0x3Fu) << 24);
    low = (low | (low << 6) | (low << 12)) & 0x0000030303030303ull;
    Store64(out + i, ((Load64(high + i) << 2) & ~kLowTwo) | low);
  }
  for (; i < n; ++i) out[i] = Restore(high[i], (packed[i / 3] >> (2 * (i % 3))) & 3u);
}

}  // namespace

Bytes Encode8To6(ByteSpan bytes, FormatType tag) {
  const unsigned g = GroupSizeOf(tag);
  const std::size_t n = bytes.size();
  const std::size_t c = n / g + (n % g != 0 ? 1 : 0);
  Bytes payload(n + c);
  // high part at 0, packed part at n
  if (g == 3)
    EncodeGroupsOf3(bytes.data(), n, payload.data(), payload.data() + n);
  else
    EncodeGroupsOf4(bytes.data(), n, payload.data(), payload.data() + n);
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
    DecodeGroupsOf3(payload.data(), payload.data() + n, n, out.data());
  else
    DecodeGroupsOf4(payload.data(), payload.data() + n, n, out.data());
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
