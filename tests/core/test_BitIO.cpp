/*
 * Checks a bit stream that packs small values low bit first and reads them back. One instance
 * saves values and hands out its content; another takes that content and must load with the same
 * widths in the same order. Loading beyond the last byte gives 0 and sets Exhausted.
 */
#include "core/BitIO.h"

#include <gtest/gtest.h>

#include <random>

using zelvo::BitIO;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(BitIO, WorkedExampleAndExhaustion) {
  BitIO w;
  w.Save(5, 3);
  w.Save(1, 1);
  w.Save(3, 2);
  // 5 fills bits 0 to 2, 1 sets bit 3 and 3 fills bits 4 and 5: 5 + 8 + 48 = 61 = 0x3D.
  EXPECT_EQ(w.Content(), Bytes{0x3D});

  BitIO r;
  r.SetContent(Bytes{0x3D});
  EXPECT_EQ(r.Load(3), 5);
  EXPECT_EQ(r.Load(1), 1);
  EXPECT_EQ(r.Load(2), 3);
  EXPECT_EQ(r.Load(2), 0);  // fill bits
  EXPECT_FALSE(r.Exhausted());
  EXPECT_EQ(r.Load(1), 0);  // past the end
  EXPECT_TRUE(r.Exhausted());
}

TEST(BitIO, ThreeBytesMoveAtTheTwentyFourthBit) {
  BitIO w;
  for (std::uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0u}) w.Save(v, 3);
  EXPECT_EQ(w.Content(), (Bytes{0x88, 0xC6, 0xFA, 0x00}));

  BitIO exact;
  for (int i = 0; i < 8; ++i) exact.Save(7, 3);
  EXPECT_EQ(exact.Content(), (Bytes{0xFF, 0xFF, 0xFF}));  // no extra byte
}

TEST(BitIO, ShortContentIsLoadedByOneRefill) {
  BitIO r;
  r.SetContent(Bytes{0xAB, 0xCD});
  EXPECT_EQ(r.Load(8), 0xAB);
  EXPECT_EQ(r.Load(8), 0xCD);
  EXPECT_EQ(r.Load(1), 0);
  EXPECT_TRUE(r.Exhausted());
}

TEST(BitIO, RandomWidthsRoundTrip) {
  std::mt19937 rng(12345);
  std::vector<std::pair<std::uint32_t, std::uint8_t>> values;
  BitIO w;
  for (int i = 0; i < 5000; ++i) {
    const auto width = static_cast<std::uint8_t>(1 + rng() % 8);
    // The mask keeps v below 2^width, so that Load can return exactly what was saved.
    const std::uint32_t v = rng() & ((1u << width) - 1);
    values.emplace_back(v, width);
    w.Save(v, width);
  }
  const Bytes content = w.Content();
  BitIO r;
  r.SetContent(content);
  for (const auto& [v, width] : values) ASSERT_EQ(r.Load(width), v);
  EXPECT_FALSE(r.Exhausted());
}

}  // namespace
