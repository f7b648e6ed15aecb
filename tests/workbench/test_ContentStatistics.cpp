/*
 * Checks how often each byte value is counted in a buffer and how the values are ranked by that
 * count. Small made-up buffers fix the exact figures for empty, single-value and tied input, while
 * seeded random buffers are compared with a plain recount and a stable sort. ExpectConsistent ties
 * the fields of one result to each other, so the ranking, the sorted counts and the extremes have
 * to agree.
 */
#include "workbench/ContentStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace zelvo;

namespace {

// The ranking as a plain stable sort, to compare with.
std::array<std::uint8_t, 256> StableRanking(const std::array<std::int32_t, 256>& counts) {
  std::array<std::uint8_t, 256> values{};
  // Starting from ascending values matters: the stable sort keeps that order among equal counts,
  // which is the tie rule the tests expect.
  std::iota(values.begin(), values.end(), 0);
  std::stable_sort(values.begin(), values.end(), [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
  return values;
}

void ExpectConsistent(const ContentStatistics& s) {
  for (std::size_t r = 0; r < 256; ++r) EXPECT_EQ(s.sortedCounts[r], s.counts[s.rankedValues[r]]) << r;
  // Reading backwards turns the ascending check into one that counts never rise from rank 0 to
  // rank 255.
  EXPECT_TRUE(std::is_sorted(s.sortedCounts.rbegin(), s.sortedCounts.rend()));
  EXPECT_EQ(s.highest, s.sortedCounts[0]);
  EXPECT_EQ(s.lowest, s.sortedCounts[255]);
}

}  // namespace

TEST(ContentStatistics, EmptyBufferRanksValuesInOrder) {
  const ContentStatistics s = CountContentFrequency({});
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(s.counts[static_cast<std::size_t>(v)], 0);
    EXPECT_EQ(s.rankedValues[static_cast<std::size_t>(v)], v);
  }
  EXPECT_EQ(s.highest, 0);
  EXPECT_EQ(s.lowest, 0);
  EXPECT_EQ(s.Middle(), 0);
}

TEST(ContentStatistics, OneValueTenTimes) {
  const Bytes data(10, 0x7A);
  const ContentStatistics s = CountContentFrequency(data);
  EXPECT_EQ(s.highest, 10);
  EXPECT_EQ(s.lowest, 0);
  EXPECT_EQ(s.Middle(), 5);
  EXPECT_EQ(s.rankedValues[0], 0x7A);
  EXPECT_EQ(s.rankedValues[1], 0);  // the zero counts follow in ascending order
  EXPECT_EQ(s.rankedValues[255], 255);
  ExpectConsistent(s);
}

TEST(ContentStatistics, MiddleTruncatesAndTiesRankByAscendingValue) {
  // 66 and 65 three times each, 1 seven times, every other value twice.
  Bytes data;
  for (int v = 0; v < 256; ++v) data.insert(data.end(), 2, static_cast<std::uint8_t>(v));
  // Five more on top of the two from the loop make seven.
  data.insert(data.end(), 5, 1);
  data.push_back(66);
  data.push_back(65);
  const ContentStatistics s = CountContentFrequency(data);
  EXPECT_EQ(s.highest, 7);
  EXPECT_EQ(s.lowest, 2);
  // Halfway between 7 and 2 is 4.5, which is cut to 4.
  EXPECT_EQ(s.Middle(), 4);
  EXPECT_EQ(s.rankedValues[0], 1);
  EXPECT_EQ(s.rankedValues[1], 65);
  EXPECT_EQ(s.rankedValues[2], 66);
  EXPECT_EQ(s.rankedValues[3], 0);
  ExpectConsistent(s);
}

TEST(ContentStatistics, RandomBuffersOfEveryTailLength) {
  std::mt19937 rng(20240611);
  // Sizes 1 to 4 leave every remainder of a division by four, and 65537 leaves one byte after a
  // large even block.
  for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 255u, 1000u, 65537u}) {
    Bytes data(size);
    // Skewed values so that many counts tie and many differ.
    for (auto& b : data) b = static_cast<std::uint8_t>((rng() % 97) * (rng() % 3));
    std::array<std::int32_t, 256> expected{};
    for (const auto b : data) ++expected[b];
    const ContentStatistics s = CountContentFrequency(data);
    EXPECT_EQ(s.counts, expected) << size;
    EXPECT_EQ(s.rankedValues, StableRanking(expected)) << size;
    ExpectConsistent(s);
  }
}
