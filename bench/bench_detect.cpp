// Layout detection on each 16,000,000-byte input, beside BM_Memcpy of the same
// inputs: detection reads a sample, so its time should stay well under 50 ms
// whatever the input. Argument: the input kind.
#include "bench/BenchInputs.h"
#include "workbench/Detect.h"

namespace zelvo::bench {
namespace {

void BM_DetectLayout(benchmark::State& state) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(DetectLayout(in).guesses.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_DetectLayout)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
