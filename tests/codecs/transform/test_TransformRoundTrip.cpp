// Round trips of the transforms over tables of parameters and lengths, on every
// kind of loop (plain, vector), and the vector loops' payloads against the plain
// loops'.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/transform/Transform.h"
#include "tests/support/CpuPathModes.h"

namespace zelvo {
namespace {

using Encoder = Bytes (*)(ByteSpan, const TransformParams&);
using Decoder = DecodeResult (*)(ByteSpan);

struct Method {
  const char* name;
  Encoder encode;
  Decoder decode;
};

const std::vector<std::size_t> kLengths = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 257, 1000, 4099};

// Random bytes in the first half, a slowly changing sequence in the second, so
// that both large and small differences pass through every loop.
Bytes Sample(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = i < n / 2 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 3 + random() % 3);
  return b;
}

std::vector<TransformParams> ParamsOf(std::uint8_t type) {
  std::vector<TransformParams> all;
  const std::uint32_t heads[] = {0, 1, 5, 300};
  const std::uint32_t distances[] = {1, 2, 3, 5, 7, 16, 17, 1000};
  for (const std::uint32_t h : heads) {
    switch (type) {
      case kTransposeType:
        for (const std::uint8_t w : {2, 3, 4, 5, 7, 8, 16, 255}) all.push_back({w, 0, 0, 0, h});
        break;
      case kDeltaType:
        for (const std::uint8_t w : {1, 2, 4, 8})
          for (std::uint8_t order = 1; order <= 4; ++order)
            for (std::uint8_t big = 0; big <= (w > 1 ? 1 : 0); ++big)
              for (const std::uint32_t d : distances) all.push_back({w, order, big, d, h});
        break;
      case kXorType:
        for (const std::uint8_t w : {1, 2, 4, 8})
          for (const std::uint32_t d : distances) all.push_back({w, 0, 0, d, h});
        break;
      case kBitPlanesType:
        for (const std::uint8_t w : {1, 2, 4, 8}) all.push_back({w, 0, 0, 0, h});
        break;
      default:
        for (const std::uint8_t w : {1, 2, 4})
          for (std::uint8_t predictor = 0; predictor <= 4; ++predictor)
            for (std::uint8_t big = 0; big <= (w > 1 ? 1 : 0); ++big)
              for (const std::uint32_t r : {1u, 2u, 3u, 7u, 64u, 1000u}) all.push_back({w, predictor, big, r, h});
    }
  }
  return all;
}

const Method kMethods[] = {{"transpose", EncodeTranspose, DecodeTranspose},
                           {"delta", EncodeDelta, DecodeDelta},
                           {"xor", EncodeXor, DecodeXor},
                           {"bit-planes", EncodeBitPlanes, DecodeBitPlanes},
                           {"grid", EncodeGrid, DecodeGrid}};
constexpr std::uint8_t kTypes[] = {kTransposeType, kDeltaType, kXorType, kBitPlanesType, kGridType};

std::string Describe(const Method& m, const TransformParams& p, std::size_t n) {
  return std::string(m.name) + " W=" + std::to_string(p.width) + " order=" + std::to_string(p.order) +
         " big=" + std::to_string(p.bigEndian) + " D=" + std::to_string(p.distance) +
         " H=" + std::to_string(p.headerLength) + " n=" + std::to_string(n);
}

// Everything but the body is fixed by the parameters and the input: the header's
// fields, the head and the tail, and the payload's length.
void ExpectLayout(std::uint8_t type, const TransformParams& p, ByteSpan input, const Bytes& payload) {
  const std::size_t h = std::min<std::size_t>(p.headerLength, input.size());
  const std::size_t elements = (input.size() - h) / p.width;
  const std::size_t tail = (input.size() - h) % p.width;
  const std::size_t body = type == kBitPlanesType ? 8 * p.width * ((elements + 7) / 8) : elements * p.width;
  ASSERT_EQ(payload.size(), kTransformHeaderLength + h + body + tail);
  TransformParams stated = p;
  stated.headerLength = static_cast<std::uint32_t>(h);
  EXPECT_EQ(ReadTransformHeader(type, payload), stated);
  EXPECT_EQ(payload[3], type == kBitPlanesType ? elements % 8 : 0);
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + h, payload.begin() + kTransformHeaderLength));
  EXPECT_TRUE(std::equal(input.end() - tail, input.end(), payload.end() - tail));
}

class TransformRoundTrip : public testing::EveryCpuPath {};

TEST_P(TransformRoundTrip, EveryParameterAndLengthDecodesToItsInput) {
  for (std::size_t m = 0; m < std::size(kMethods); ++m) {
    for (const TransformParams& p : ParamsOf(kTypes[m])) {
      for (const std::size_t n : kLengths) {
        const Bytes input = Sample(n, static_cast<std::uint32_t>(n * 131 + p.width));
        const Bytes payload = kMethods[m].encode(input, p);
        SCOPED_TRACE(Describe(kMethods[m], p, n));
        ExpectLayout(kTypes[m], p, input, payload);
        const DecodeResult r = kMethods[m].decode(payload);
        ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
        ASSERT_EQ(r.bytes, input);
      }
    }
  }
}

TEST_P(TransformRoundTrip, BranchConvertersDecodeToTheirInput) {
  // Random bytes, and bytes dense with the opcodes and near operands the
  // converters look for.
  std::mt19937 random(7);
  for (const std::size_t n : kLengths) {
    for (int dense = 0; dense < 2; ++dense) {
      Bytes input(n);
      for (auto& b : input) {
        const std::uint32_t r = random();
        b = dense == 0 ? static_cast<std::uint8_t>(r) : (r % 4 == 0 ? 0xE8 : r % 4 == 1 ? 0x94 : r % 4 == 2 ? 0xFF : 0);
      }
      SCOPED_TRACE("n=" + std::to_string(n) + " dense=" + std::to_string(dense));
      using Branch = std::pair<Bytes (*)(ByteSpan), Decoder>;
      for (const auto& [encode, decode] :
           {Branch{EncodeBranchX86, DecodeBranchX86}, Branch{EncodeBranchArm64, DecodeBranchArm64}}) {
        const Bytes payload = encode(input);
        ASSERT_EQ(payload.size(), input.size());
        const DecodeResult r = decode(payload);
        ASSERT_EQ(r.status, DecodeStatus::Ok);
        ASSERT_EQ(r.bytes, input);
      }
    }
  }
}

// Branch x86 as docs/transforms.md states it, one position at a time.
Bytes ReferenceBranchX86(const Bytes& in, bool decode) {
  const std::size_t n = in.size();
  unsigned k = 1;
  while (k < 31 && (std::size_t{1} << k) < n) ++k;
  const std::int64_t reach = std::int64_t{1} << k;
  const auto near = [reach](std::uint32_t v) {
    const std::int64_t s = static_cast<std::int32_t>(v);
    return s >= -reach && s < reach;
  };
  const auto wrap = [reach](std::int64_t v) {
    const std::int64_t m = 2 * reach;
    std::int64_t r = ((v % m) + m) % m;
    if (r >= reach) r -= m;
    return static_cast<std::uint32_t>(r);
  };
  Bytes out = in;
  std::int64_t refused = -4;
  for (std::size_t i = 0; i + 5 <= n;) {
    if ((in[i] != 0xE8 && in[i] != 0xE9) || static_cast<std::int64_t>(i) - refused <= 3) {
      ++i;
      continue;
    }
    std::uint32_t little = 0, big = 0;
    for (int b = 0; b < 4; ++b) {
      little |= std::uint32_t{in[i + 1 + b]} << (8 * b);
      big = big << 8 | in[i + 1 + b];
    }
    const auto next = static_cast<std::int64_t>(i + 5);
    std::uint32_t stored = 0;  // read little-endian
    if (!decode && near(little)) {
      stored = __builtin_bswap32(wrap(std::int64_t{static_cast<std::int32_t>(little)} + next));
    } else if (decode && near(big)) {
      stored = wrap(std::int64_t{static_cast<std::int32_t>(big)} - next);
    } else if (near(decode ? little : big)) {
      stored = big;
    } else {
      refused = static_cast<std::int64_t>(i);
      ++i;
      continue;
    }
    for (int b = 0; b < 4; ++b) out[i + 1 + b] = static_cast<std::uint8_t>(stored >> (8 * b));
    i += 5;
  }
  return out;
}

// Bytes dense with E8 and E9, each followed now and then by an operand at an
// edge of the input's reach, little- or big-endian.
Bytes DenseX86(std::size_t n, std::mt19937& random) {
  unsigned k = 1;
  while (k < 31 && (std::size_t{1} << k) < n) ++k;
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = random();
    b[i] = r % 6 == 0 ? 0xE8 : r % 6 == 1 ? 0xE9 : r % 6 == 2 ? 0x00 : r % 6 == 3 ? 0xFF : static_cast<std::uint8_t>(r >> 8);
    if (r % 6 < 2 && i + 5 <= n && (r >> 16) % 2 == 0) {
      const std::uint32_t step = (r >> 20) % 3;
      const std::uint32_t half = std::uint32_t{1} << k;
      const std::uint32_t edges[] = {half - 1 - step, half + step, 0u - half + step, 0u - half - 1 - step, step};
      std::uint32_t v = edges[(r >> 24) % 5];
      if ((r >> 28) % 2 != 0) v = __builtin_bswap32(v);
      for (int j = 0; j < 4; ++j) b[i + 1 + j] = static_cast<std::uint8_t>(v >> (8 * j));
      i += 4;
    }
  }
  return b;
}

// The converter against the rule as written, in both directions: every input
// encodes to the reference payload and decodes to the reference input, and
// each direction undoes the other on every input.
TEST_P(TransformRoundTrip, BranchX86FollowsItsStatedRuleAndIsABijection) {
  std::mt19937 random(17);
  for (const std::size_t n : {std::size_t{5}, std::size_t{8}, std::size_t{9}, std::size_t{16}, std::size_t{17},
                              std::size_t{40}, std::size_t{256}, std::size_t{257}, std::size_t{4099},
                              std::size_t{70'001}}) {
    for (int round = 0; round < (n < 300 ? 200 : 4); ++round) {
      const Bytes input = DenseX86(n, random);
      SCOPED_TRACE("n=" + std::to_string(n) + " round=" + std::to_string(round));
      const Bytes payload = EncodeBranchX86(input);
      ASSERT_EQ(payload, ReferenceBranchX86(input, false));
      ASSERT_EQ(DecodeBranchX86(payload).bytes, input);
      const DecodeResult decoded = DecodeBranchX86(input);
      ASSERT_EQ(decoded.status, DecodeStatus::Ok);
      ASSERT_EQ(decoded.bytes, ReferenceBranchX86(input, true));
      ASSERT_EQ(EncodeBranchX86(decoded.bytes), input);
    }
  }
}

ZELVO_FOR_EVERY_CPU_PATH(TransformRoundTrip);

// The vector loops make the plain loops' payloads, and each decodes the other's.
// Besides a long input, element counts that leave after the widest loop's
// blocks a block of the narrower loop and a rest for the plain loop (913), or
// only a rest (527), with a partial group of bit planes and a byte of tail.
TEST(TransformVectorLoops, GiveThePlainLoopsPayloads) {
  const CpuPathMode previous = CurrentCpuPathMode();
  for (std::size_t m = 0; m < std::size(kMethods); ++m) {
    for (const TransformParams& p : ParamsOf(kTypes[m])) {
      if (p.headerLength > 1) continue;
      for (const Bytes& input : {Sample(70'001, 3), Sample(913 * p.width + p.headerLength + 1, 4),
                                 Sample(527 * p.width + p.headerLength, 5)}) {
        SCOPED_TRACE(Describe(kMethods[m], p, input.size()));
        SetCpuPathMode(CpuPathMode::Portable);
        const Bytes plain = kMethods[m].encode(input, p);
        SetCpuPathMode(CpuPathMode::Every);
        const Bytes fast = kMethods[m].encode(input, p);
        ASSERT_EQ(fast, plain);
        const DecodeResult fastDecoded = kMethods[m].decode(plain);
        SetCpuPathMode(CpuPathMode::Portable);
        const DecodeResult plainDecoded = kMethods[m].decode(plain);
        ASSERT_EQ(fastDecoded.bytes, input);
        ASSERT_EQ(plainDecoded.bytes, input);
      }
    }
  }
  SetCpuPathMode(previous);
}

// The branch converters' vector loops against the plain loops, on bytes dense
// with the opcodes and instructions they convert, over lengths that end inside
// a vector and ones that fill the last.
TEST(TransformVectorLoops, BranchConvertersGiveThePlainLoopsPayloads) {
  const CpuPathMode previous = CurrentCpuPathMode();
  std::mt19937 random(11);
  using Branch = std::pair<Bytes (*)(ByteSpan), Decoder>;
  for (const std::size_t n : {std::size_t{70'001}, std::size_t{8'192}, std::size_t{4'099}, std::size_t{47}}) {
    Bytes input(n);
    for (auto& b : input) {
      const std::uint32_t r = random();
      b = r % 5 == 0   ? 0xE8
          : r % 5 == 1 ? 0x94
          : r % 5 == 2 ? 0x90
          : r % 5 == 3 ? static_cast<std::uint8_t>(r >> 8)
                       : 0;
    }
    // A call to the next byte at the start, near in an input of any length.
    const std::uint8_t call[] = {0xE8, 0x01, 0x00, 0x00, 0x00};
    std::memcpy(input.data(), call, sizeof call);
    SCOPED_TRACE("n=" + std::to_string(n));
    for (const auto& [encode, decode] :
         {Branch{EncodeBranchX86, DecodeBranchX86}, Branch{EncodeBranchArm64, DecodeBranchArm64}}) {
      SetCpuPathMode(CpuPathMode::Portable);
      const Bytes plain = encode(input);
      const DecodeResult plainDecoded = decode(input);
      SetCpuPathMode(CpuPathMode::Every);
      ASSERT_EQ(encode(input), plain);
      ASSERT_EQ(decode(input).bytes, plainDecoded.bytes);
      ASSERT_NE(plain, input);
    }
  }
  SetCpuPathMode(previous);
}

// ARM64 words at the edges of the near ranges: BL offsets and ADRP page
// offsets just inside and just outside them, whose converted values wrap, among
// B, other words and random words; every path gives one payload, which decodes.
TEST(TransformVectorLoops, Arm64NearRangeEdgesRoundTripOnEveryPath) {
  const CpuPathMode previous = CurrentCpuPathMode();
  std::mt19937 random(13);
  const auto edge = [&random](std::uint32_t half) {
    const std::uint32_t k = random() % 64;
    switch (random() % 4) {
      case 0: return half - 1 - k;  // just inside, positive
      case 1: return 0u - half + k;  // just inside, negative
      case 2: return half + k;  // just outside
      default: return 0u - half - 1 - k;
    }
  };
  for (const std::size_t n : {std::size_t{300'002}, std::size_t{4'099}}) {
    Bytes input(n);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
      std::uint32_t x = random();
      switch (x % 4) {
        case 0:
          x = 0x94000000u | (edge(1u << 21) & 0x03FFFFFFu);
          break;
        case 1: {
          const std::uint32_t field = edge(1u << 16) & 0x1FFFFFu;
          x = (x & 0x0000001Fu) | 0x90000000u | ((field & 3u) << 29) | ((field >> 2) << 5);
          break;
        }
        case 2:
          x = 0x14000000u | (x & 0x03FFFFFFu);
          break;
        default:
          break;
      }
      std::memcpy(input.data() + i, &x, 4);
    }
    SCOPED_TRACE("n=" + std::to_string(n));
    SetCpuPathMode(CpuPathMode::Portable);
    const Bytes plain = EncodeBranchArm64(input);
    SetCpuPathMode(CpuPathMode::Every);
    ASSERT_EQ(EncodeBranchArm64(input), plain);
    ASSERT_NE(plain, input);
    for (const CpuPathMode mode : {CpuPathMode::Portable, CpuPathMode::Every}) {
      SetCpuPathMode(mode);
      const DecodeResult r = DecodeBranchArm64(plain);
      ASSERT_EQ(r.status, DecodeStatus::Ok);
      ASSERT_EQ(r.bytes, input);
    }
  }
  SetCpuPathMode(previous);
}

}  // namespace
}  // namespace zelvo
