// The byte statistics of a pane (counting and ranking) on each 16,000,000-byte
// input, beside BM_Memcpy of the same inputs. Argument: the input kind.
#include "bench/BenchInputs.h"
#include "workbench/ContentStatistics.h"

namespace zelvo::bench {
namespace {

void BM_CountContentFrequency(benchmark::State& state) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  for (auto _ : state) {
    ContentStatistics stats = CountContentFrequency(in);
    benchmark::DoNotOptimize(stats.highest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_CountContentFrequency)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
