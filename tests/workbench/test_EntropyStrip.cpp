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

// The statistics' own entropy of window k of `bytes`.
double StatisticsEntropy(const Bytes& bytes, std::size_t k, std::size_t window) {
  const std::size_t start = k * window;
  return OrderZeroEntropy(CountContentFrequency(ByteSpan(bytes).subspan(start, std::min(window, bytes.size() - start))));
}

// Each difference of neighbouring bytes (a delta of distance 1).
Bytes Differences(const Bytes& bytes) {
  Bytes out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<std::uint8_t>(bytes[i] - (i == 0 ? 0 : bytes[i - 1]));
  return out;
}

// A Target as long as its Source: window against window, the saving the drop
// in entropy, positive where the delta flattened a ramp, negative where it
// made noise out of a run.
TEST(EntropyStrip, ChangesOfATargetAsLongAsItsSource) {
  constexpr std::size_t kWindow = 1000;
  Bytes source(10'500);
  std::mt19937 rng(3);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = i < 5000 ? static_cast<std::uint8_t>(i * 7) : i < 8000 ? static_cast<std::uint8_t>(rng() % 4 * 60) : 9;
  const Bytes target = Differences(source);
  const auto changes = WindowChanges(WindowEntropies(source, kWindow), source.size(), WindowEntropies(target, kWindow),
                                     target.size(), kWindow);
  ASSERT_EQ(changes.size(), 11u);
  for (std::size_t k = 0; k < changes.size(); ++k) {
    EXPECT_EQ(changes[k].sourceFrom, k * kWindow) << k;
    EXPECT_EQ(changes[k].sourceTo, std::min((k + 1) * kWindow, source.size())) << k;
    EXPECT_NEAR(changes[k].source, StatisticsEntropy(source, k, kWindow), 1e-5) << k;
    EXPECT_NEAR(changes[k].target, StatisticsEntropy(target, k, kWindow), 1e-5) << k;
    EXPECT_NEAR(changes[k].saved, changes[k].source - changes[k].target, 1e-9) << k;
  }
  EXPECT_GT(changes[2].saved, 7.0);   // a ramp of all 256 values becomes one value
  EXPECT_LT(changes[6].saved, -0.5);  // four levels at random become seven differences
  EXPECT_NEAR(changes[9].saved, 0.0, 1e-9);  // a run stays a run
}

// A shorter and a longer Target: each window stands for its share of the
// Source, whose entropy is its windows' values weighted byte by byte, and the
// saving counts the Target's bytes per Source byte.
TEST(EntropyStrip, ChangesOfATargetShorterOrLongerThanItsSource) {
  constexpr std::size_t kWindow = 512;
  std::mt19937 rng(4);
  Bytes source(9'001);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(rng() % (1 + i / 600));
  std::vector<double> perByte(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) perByte[i] = StatisticsEntropy(source, i / kWindow, kWindow);
  const std::vector<float> sourceValues = WindowEntropies(source, kWindow);
  for (const std::size_t targetLength : {std::size_t{1}, std::size_t{3'000}, std::size_t{4'500}, std::size_t{27'777}}) {
    Bytes target(targetLength);
    for (auto& v : target) v = static_cast<std::uint8_t>(rng() % 16);
    const auto changes = WindowChanges(sourceValues, source.size(), WindowEntropies(target, kWindow), target.size(), kWindow);
    ASSERT_EQ(changes.size(), (targetLength - 1) / kWindow + 1) << targetLength;
    std::size_t next = 0;
    for (std::size_t k = 0; k < changes.size(); ++k) {
      const WindowChange& c = changes[k];
      const std::size_t a = k * kWindow, b = std::min(targetLength, a + kWindow);
      // The ranges follow one another over the whole Source.
      EXPECT_EQ(c.sourceFrom, next) << targetLength << " " << k;
      EXPECT_EQ(c.sourceFrom, a * source.size() / targetLength) << targetLength << " " << k;
      next = c.sourceTo;
      double sum = 0;
      for (std::size_t i = c.sourceFrom; i < c.sourceTo; ++i) sum += perByte[i];
      const double bytes = static_cast<double>(c.sourceTo - c.sourceFrom);
      EXPECT_NEAR(c.source, sum / bytes, 1e-5) << targetLength << " " << k;
      EXPECT_NEAR(c.target, StatisticsEntropy(target, k, kWindow), 1e-5) << targetLength << " " << k;
      EXPECT_NEAR(c.saved, c.source - c.target * static_cast<double>(b - a) / bytes, 1e-9) << targetLength << " " << k;
    }
    EXPECT_EQ(changes.front().sourceFrom, 0u);
    EXPECT_EQ(changes.back().sourceTo, source.size());
  }
  // Values that are not those of the lengths given, or nothing to compare.
  EXPECT_TRUE(WindowChanges(sourceValues, source.size() + kWindow, {1.0f}, 10, kWindow).empty());
  EXPECT_TRUE(WindowChanges(sourceValues, source.size(), {1.0f, 2.0f}, 10, kWindow).empty());
  EXPECT_TRUE(WindowChanges({}, 0, {1.0f}, 10, kWindow).empty());
  EXPECT_TRUE(WindowChanges(sourceValues, source.size(), {1.0f}, 10, 0).empty());
}

TEST(EntropyStrip, WindowCountAndEmptyInput) {
  EXPECT_EQ(WindowEntropies(Bytes(16'000'000, 1)).size(), 3907u);
  EXPECT_TRUE(WindowEntropies(Bytes{}).empty());
  EXPECT_TRUE(WindowEntropies(Bytes{1, 2}, 0).empty());
  EXPECT_EQ(WindowEntropies(Bytes{1, 2}), std::vector<float>{1.0f});
}

}  // namespace
