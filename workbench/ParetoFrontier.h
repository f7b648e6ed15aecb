// The ratio-speed trade-off of an experiment: each candidate through each
// back-end is a point of a final size and a speed. The frontier is the set of
// points no other point beats on both; the trade-off knob ranks every point by
// one score between "smallest" (knob 0) and "fastest" (knob 1) so that a
// table re-sorts at once when the knob moves, with nothing measured again.
#pragma once

#include <cstddef>
#include <vector>

namespace zelvo {

struct TradePoint {
  double size = 0;   // bytes after the back-end: smaller is better
  double speed = 0;  // MB/s: larger is better; 0 or less when not measured
};

// The points that no other point dominates (at most as large and at least as
// fast, and strictly better in one), smallest first; of equal points each is
// on the frontier. A point without a speed counts as the slowest.
std::vector<std::size_t> ParetoFrontier(const std::vector<TradePoint>& points);

// A point's score under `knob` (clamped to 0..1), lower is better: the
// point's place between the smallest and the largest size, and between the
// fastest and the slowest speed, both on a logarithmic scale (halving a size
// counts the same wherever it happens), weighted (1 - knob) and knob. A point
// without a speed has the slowest speed's place; when no point has a speed
// the score is the size's place alone.
class TradeOffScale {
 public:
  explicit TradeOffScale(const std::vector<TradePoint>& points);
  double Score(const TradePoint& point, double knob) const;

 private:
  double logSmallest_ = 0;
  double logSizeSpan_ = 0;
  double logFastest_ = 0;
  double logSpeedSpan_ = 0;
  bool speeds_ = false;
};

// Every point's index, best score first; ties by smaller size, then by index.
std::vector<std::size_t> RankByTradeOff(const std::vector<TradePoint>& points, double knob);

}  // namespace zelvo
