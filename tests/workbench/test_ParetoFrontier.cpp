// The trade-off behind the Explore window's map: the frontier of a known set of
// points, the knob's ranking at both ends and between, and the grouped decimal
// numbers the window shows them with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "workbench/DigitGrouping.h"
#include "workbench/ParetoFrontier.h"

using namespace zelvo;

namespace {

TEST(ParetoFrontier, KeepsThePointsNoOtherBeatsOnBoth) {
  // (size, MB/s): 0 is smallest and slowest, 3 fastest and largest; 1 and 2 lie
  // between; 4 is beaten by 1 on both; 5 ties 1's size but is slower; 6 is 2's
  // twin; 7 has no speed and is larger than 0.
  const std::vector<TradePoint> points{{100, 5},  {150, 40}, {200, 90}, {400, 300},
                                       {160, 30}, {150, 20}, {200, 90}, {120, 0}};
  EXPECT_EQ(ParetoFrontier(points), (std::vector<std::size_t>{0, 1, 2, 6, 3}));
  // Without speeds the smallest alone (and its twins) is the frontier.
  EXPECT_EQ(ParetoFrontier({{50, 0}, {40, 0}, {40, 0}, {60, 0}}), (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(ParetoFrontier({}).empty());
  EXPECT_EQ(ParetoFrontier({{7, 1}}), std::vector<std::size_t>{0});
}

TEST(ParetoFrontier, EveryPointOffTheFrontierIsDominatedByOneOnIt) {
  std::mt19937 random(7);
  std::vector<TradePoint> points;
  for (int i = 0; i < 300; ++i)
    points.push_back({static_cast<double>(1000 + random() % 500), static_cast<double>(random() % 200)});
  const std::vector<std::size_t> frontier = ParetoFrontier(points);
  std::vector<bool> on(points.size(), false);
  for (std::size_t i : frontier) on[i] = true;
  auto dominates = [](const TradePoint& a, const TradePoint& b) {
    return a.size <= b.size && a.speed >= b.speed && (a.size < b.size || a.speed > b.speed);
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    bool beaten = false;
    for (std::size_t j = 0; j < points.size(); ++j) beaten = beaten || dominates(points[j], points[i]);
    EXPECT_EQ(on[i], !beaten) << i;
  }
  for (std::size_t k = 1; k < frontier.size(); ++k) EXPECT_LE(points[frontier[k - 1]].size, points[frontier[k]].size);
}

TEST(TradeOff, TheKnobRanksBySizeBySpeedAndBetween) {
  const std::vector<TradePoint> points{{100, 5}, {150, 40}, {400, 300}, {120, 0}, {100, 10}};
  // Size alone: the two of 100 bytes tie and keep their order.
  EXPECT_EQ(RankByTradeOff(points, 0.0), (std::vector<std::size_t>{0, 4, 3, 1, 2}));
  // Speed alone: fastest first, the point without a speed last.
  EXPECT_EQ(RankByTradeOff(points, 1.0), (std::vector<std::size_t>{2, 1, 4, 0, 3}));
  // Half and half on logarithmic places: 150 bytes at 40 MB/s beats both ends.
  EXPECT_EQ(RankByTradeOff(points, 0.5).front(), 1u);
  // The knob is clamped.
  EXPECT_EQ(RankByTradeOff(points, -3.0), RankByTradeOff(points, 0.0));
  EXPECT_EQ(RankByTradeOff(points, 9.0), RankByTradeOff(points, 1.0));

  const TradeOffScale scale(points);
  EXPECT_DOUBLE_EQ(scale.Score(points[0], 0.0), 0.0);
  EXPECT_DOUBLE_EQ(scale.Score(points[2], 0.0), 1.0);
  EXPECT_DOUBLE_EQ(scale.Score(points[2], 1.0), 0.0);
  EXPECT_DOUBLE_EQ(scale.Score(points[3], 1.0), 1.0);
  // Without any speed the knob changes nothing.
  const std::vector<TradePoint> sizes{{30, 0}, {10, 0}, {20, 0}};
  EXPECT_EQ(RankByTradeOff(sizes, 1.0), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_TRUE(RankByTradeOff({}, 0.5).empty());
}

TEST(DigitGrouping, DecimalsAreGroupedAsWholeNumbersAre) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0, 2, "0.00"},          {999.994, 2, "999.99"},   {999.995, 0, "1,000"},     {1234.5, 1, "1,234.5"},
      {-1234567.25, 2, "-1,234,567.25"}, {-0.001, 2, "0.00"}, {12.5, 0, "12"},     {1e9, 0, "1,000,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupDecimal(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(GroupDecimal(std::numeric_limits<double>::infinity(), 2), "-");
  EXPECT_EQ(GroupDecimal(std::nan(""), 2), "-");
}

}  // namespace
