// The entropy strip's windows against the statistics' own entropy of each
// window, on a buffer whose parts differ: zeros, text, random bytes, a short tail.
#include <gtest/gtest.h>

#include <random>

#include "workbench/ContentStatistics.h"
#include "workbench/EntropyStrip.h"

using namespace zelvo;

namespace {

Bytes Mixed(std::size_t n) {
  std::mt19937 rng(7);
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t part = i / 300'000 % 4;
    out[i] = part == 0   ? 0
             : part == 1 ? static_cast<std::uint8_t>('a' + rng() % 8)
             : part == 2 ? static_cast<std::uint8_t>(rng())
                         : static_cast<std::uint8_t>(i % 3);
  }
  return out;
}

TEST(EntropyStrip, EachWindowAsTheStatisticsCountIt) {
  for (const std::size_t window : {kEntropyWindow, std::size_t{1000}, std::size_t{1}}) {
    const Bytes bytes = Mixed(window == 1 ? 5000 : 1'300'123);
    const std::vector<float> values = WindowEntropies(bytes, window);
    ASSERT_EQ(values.size(), (bytes.size() + window - 1) / window);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const std::size_t start = WindowStart(k, window);
      const ByteSpan part = ByteSpan(bytes).subspan(start, std::min(window, bytes.size() - start));
      ASSERT_NEAR(values[k], OrderZeroEntropy(CountContentFrequency(part)), 1e-5) << window << " " << k;
    }
  }
  // The parts show: zeros have none, random bytes nearly 8, eight letters 3.
  const std::vector<float> values = WindowEntropies(Mixed(1'200'000));
  EXPECT_EQ(values[WindowOf(1000)], 0.0f);
  EXPECT_NEAR(values[WindowOf(400'000)], 3.0, 0.02);
  EXPECT_GT(values[WindowOf(700'000)], 7.9);
  EXPECT_NEAR(values[WindowOf(1'000'000)], std::log2(3.0), 1e-3);
}

TEST(EntropyStrip, WindowCountAndEmptyInput) {
  EXPECT_EQ(WindowEntropies(Bytes(16'000'000, 1)).size(), 3907u);
  EXPECT_TRUE(WindowEntropies(Bytes{}).empty());
  EXPECT_TRUE(WindowEntropies(Bytes{1, 2}, 0).empty());
  EXPECT_EQ(WindowEntropies(Bytes{1, 2}), std::vector<float>{1.0f});
}

}  // namespace
