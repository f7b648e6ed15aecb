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
