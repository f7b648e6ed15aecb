// The Explore window's trade-off knob: ranking every point of a run again when
// the knob moves (1,000 points: 40-odd candidates through five back-ends at
// several levels, with room to spare), and the frontier of the map. Both must
// stay far below what a slider's drag notices (50 ms). Names:
// BM_TradeOffRank/<points>, BM_ParetoFrontier/<points>.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "workbench/ParetoFrontier.h"

namespace zelvo::bench {
namespace {

std::vector<TradePoint> Points(std::size_t n) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> size(2e5, 1e6);
  std::lognormal_distribution<double> speed(3.0, 1.5);
  std::vector<TradePoint> points(n);
  for (auto& p : points) p = {size(random), speed(random)};
  return points;
}

void BM_TradeOffRank(benchmark::State& state) {
  const std::vector<TradePoint> points = Points(static_cast<std::size_t>(state.range(0)));
  double knob = 0;
  for (auto _ : state) {
    std::vector<std::size_t> order = RankByTradeOff(points, knob);
    benchmark::DoNotOptimize(order.data());
    knob = knob >= 1 ? 0 : knob + 0.01;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TradeOffRank)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ParetoFrontier(benchmark::State& state) {
  const std::vector<TradePoint> points = Points(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::size_t> frontier = ParetoFrontier(points);
    benchmark::DoNotOptimize(frontier.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParetoFrontier)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvo::bench
