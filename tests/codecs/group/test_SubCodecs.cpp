// Exact blocks of the three packers and the X100 Hybrid chunking.
#include <gtest/gtest.h>

#include <random>

#include "codecs/group/X100Hybrid.h"
#include "codecs/group/Compress100.h"
#include "codecs/group/Compress128.h"
#include "codecs/group/Compress64.h"

using namespace zelvo;

namespace {

struct PackCase {
  Bytes values;
  std::uint8_t base;
  Bytes packed;
};

TEST(Compress64, BlocksOfTheTable) {
  const std::vector<PackCase> cases = {
      {{0x00, 0x01, 0x02, 0x03}, 0, {0x83, 0x10, 0x00}},
      {{0x04, 0x05, 0x06, 0x07}, 0, {0x87, 0x51, 0x10}},
      {{0x3F, 0x3F, 0x3F, 0x3F}, 0, {0xFF, 0xFF, 0xFF}},
      {{0x01, 0x00, 0x00, 0x00}, 0, {0x00, 0x00, 0x04}},
      {{0x41, 0x42, 0x43, 0x44}, 0x41, {0x83, 0x10, 0x00}},
      // Two blocks in order; a base near 255 wraps.
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 0, {0x83, 0x10, 0x00, 0x87, 0x51, 0x10}},
      {{0xFF, 0x00, 0x01, 0x02}, 0xFF, {0x83, 0x10, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeCompress64(c.values, c.base), c.packed);
    EXPECT_EQ(DecodeCompress64(c.packed, c.base), c.values);
  }
}

TEST(Compress100, BlocksOfTheTable) {
  const std::vector<PackCase> cases = {
      {{1, 2, 3, 4, 5, 6}, 0, {0xFA, 0x0A, 0x26, 0x60, 0x02}},
      {{99, 99, 99, 99, 99, 99}, 0, {0xFF, 0x0F, 0xA5, 0xD4, 0xE8}},
      {{0, 0, 0, 0, 0, 1}, 0, {0x01, 0x00, 0x00, 0x00, 0x00}},
      {{66, 67, 68, 69, 70, 71}, 65, {0xFA, 0x0A, 0x26, 0x60, 0x02}},
      {{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 1}, 0, {0xFA, 0x0A, 0x26, 0x60, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeCompress100(c.values, c.base), c.packed);
    EXPECT_EQ(DecodeCompress100(c.packed, c.base), c.values);
  }
}

TEST(Compress100, BlocksOfTenToTheTwelveAreRefused) {
  // 999,999,999,999 is the largest block; one more has no six-digit reading.
  const Bytes largest = {0xFF, 0x0F, 0xA5, 0xD4, 0xE8};
  const Bytes tooLarge = {0x00, 0x10, 0xA5, 0xD4, 0xE8};
  EXPECT_EQ(DecodeCompress100(largest, 0).size(), 6u);
  EXPECT_TRUE(DecodeCompress100(tooLarge, 0).empty());
  EXPECT_TRUE(DecodeCompress100(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0).empty());
  Bytes out(6);
  EXPECT_FALSE(Unpack100Blocks(tooLarge, 0, out));
}

TEST(Compress128, BlocksOfTheTable) {
  const std::vector<PackCase> cases = {
      {{0, 1, 2, 3, 4, 5, 6, 7}, 0, {0x07, 0x43, 0x81, 0x30, 0x10, 0x04, 0x00}},
      {Bytes(8, 127), 0, Bytes(7, 0xFF)},
      {{1, 0, 0, 0, 0, 0, 0, 0}, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {{10, 11, 12, 13, 14, 15, 16, 17}, 10, {0x07, 0x43, 0x81, 0x30, 0x10, 0x04, 0x00}},
      // a0 >= 64 sets the top bit of the seventh byte and decodes like any other.
      {{64, 0, 0, 0, 0, 0, 0, 0}, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeCompress128(c.values, c.base), c.packed);
    EXPECT_EQ(DecodeCompress128(c.packed, c.base), c.values);
  }
}

TEST(SubCodecs, LengthsOutsideWholeBlocksGiveEmpty) {
  EXPECT_TRUE(EncodeCompress64(Bytes(5, 0), 0).empty());
  EXPECT_TRUE(DecodeCompress64(Bytes(4, 0), 0).empty());
  EXPECT_TRUE(EncodeCompress100(Bytes(7, 0), 0).empty());
  EXPECT_TRUE(DecodeCompress100(Bytes(6, 0), 0).empty());
  EXPECT_TRUE(EncodeCompress128(Bytes(9, 0), 0).empty());
  EXPECT_TRUE(DecodeCompress128(Bytes(8, 0), 0).empty());
}

TEST(SubCodecs, RandomBandsRoundTrip) {
  std::mt19937 rng(6);
  for (int round = 0; round < 200; ++round) {
    const auto base = static_cast<std::uint8_t>(rng());
    const std::size_t blocks = rng() % 20;
    auto band = [&](unsigned span, std::size_t count) {
      Bytes v(count);
      for (auto& b : v) b = static_cast<std::uint8_t>(base + rng() % span);
      return v;
    };
    const Bytes v64 = band(64, blocks * 4), v100 = band(100, blocks * 6), v128 = band(128, blocks * 8);
    EXPECT_EQ(DecodeCompress64(EncodeCompress64(v64, base), base), v64);
    EXPECT_EQ(DecodeCompress100(EncodeCompress100(v100, base), base), v100);
    EXPECT_EQ(DecodeCompress128(EncodeCompress128(v128, base), base), v128);
  }
}

TEST(X100Hybrid, CodeWidthsAtTheBorders) {
  const std::vector<std::pair<std::uint8_t, unsigned>> widths = {{0, 7},  {35, 7}, {36, 6},  {50, 6}, {63, 6},
                                                                 {64, 7}, {99, 7}, {100, 7}, {164, 6}};
  for (const auto& [c, w] : widths) EXPECT_EQ(X100HybridCodeWidth(c), w) << int(c);
}

TEST(X100Hybrid, ChunksOfTheAccumulator) {
  // Each chunk is the accumulator's low 24 bits once the count reaches 23; the
  // count then drops by 23 while 24 bits leave, and the tail is not written.
  const std::vector<PackCase> cases = {
      {Bytes(6, 36), 0, {0x24, 0x49, 0x92}},
      {Bytes(6, 99), 0, {0xE3, 0xF1, 0x78}},
      {Bytes(12, 99), 0, {0xE3, 0xF1, 0x78, 0xE3, 0xF1, 0x98, 0xE3, 0xF1, 0x38}},
      {{36, 35, 63, 64, 99, 0, 36, 35, 63, 64, 99, 0}, 0, {0xC0, 0x7F, 0x44, 0x24, 0x60, 0x2C, 0x63, 0xE0, 0x3F}},
      // Base 65: the byte 101 (value 36) takes 6 bits, the byte 100 (value 35) 7.
      {{101, 100, 101, 100, 101, 100, 101, 100, 101, 100, 101, 100},
       65,
       {0x23, 0x72, 0x44, 0x23, 0x72, 0x44, 0xE4, 0x88, 0x54}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeX100Hybrid(c.values, c.base), c.packed);
    EXPECT_EQ(X100HybridPackedLength(c.values, c.base), c.packed.size());
  }
}

}  // namespace
