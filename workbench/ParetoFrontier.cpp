#include "workbench/ParetoFrontier.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zelvo {

namespace {

double SpeedOf(const TradePoint& p) { return p.speed > 0 ? p.speed : 0.0; }

// Sizes below one byte (an empty output) are taken as one, so that logarithms stay finite.
double LogSize(double size) { return std::log(std::max(1.0, size)); }

}  // namespace

std::vector<std::size_t> ParetoFrontier(const std::vector<TradePoint>& points) {
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Smallest first; of equal sizes the fastest first, then in index order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (points[a].size != points[b].size) return points[a].size < points[b].size;
    return SpeedOf(points[a]) > SpeedOf(points[b]);
  });
  std::vector<std::size_t> frontier;
  double fastest = -1;  // of the points already passed, all at most as large
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TradePoint& p = points[order[k]];
    const double speed = SpeedOf(p);
    if (speed > fastest) {
      frontier.push_back(order[k]);
      fastest = speed;
    } else if (!frontier.empty()) {
      // Only an exact twin of the last frontier point is not dominated by it.
      const TradePoint& last = points[frontier.back()];
      if (last.size == p.size && SpeedOf(last) == speed) frontier.push_back(order[k]);
    }
  }
  return frontier;
}

TradeOffScale::TradeOffScale(const std::vector<TradePoint>& points) {
  if (points.empty()) return;
  double smallest = LogSize(points.front().size);
  double largest = smallest;
  double fastest = 0;
  double slowest = 0;
  for (const TradePoint& p : points) {
    smallest = std::min(smallest, LogSize(p.size));
    largest = std::max(largest, LogSize(p.size));
    if (p.speed > 0) {
      const double s = std::log(p.speed);
      fastest = speeds_ ? std::max(fastest, s) : s;
      slowest = speeds_ ? std::min(slowest, s) : s;
      speeds_ = true;
    }
  }
  logSmallest_ = smallest;
  logSizeSpan_ = largest - smallest;
  logFastest_ = fastest;
  logSpeedSpan_ = fastest - slowest;
}

double TradeOffScale::Score(const TradePoint& point, double knob) const {
  const double sizePlace = logSizeSpan_ > 0 ? (LogSize(point.size) - logSmallest_) / logSizeSpan_ : 0.0;
  if (!speeds_) return sizePlace;
  double speedPlace = 1.0;
  if (point.speed > 0) speedPlace = logSpeedSpan_ > 0 ? (logFastest_ - std::log(point.speed)) / logSpeedSpan_ : 0.0;
  const double k = std::clamp(knob, 0.0, 1.0);
  return (1 - k) * sizePlace + k * speedPlace;
}

std::vector<std::size_t> RankByTradeOff(const std::vector<TradePoint>& points, double knob) {
  const TradeOffScale scale(points);
  std::vector<double> scores(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) scores[i] = scale.Score(points[i], knob);
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (scores[a] != scores[b]) return scores[a] < scores[b];
    return points[a].size < points[b].size;
  });
  return order;
}

}  // namespace zelvo
