// The memory-speed baseline of every kind of input, in the same run as the codecs.
#include "bench/BenchInputs.h"

namespace zelvo::bench {
namespace {

void BM_Memcpy(benchmark::State& state) { MemcpyBaseline(state, static_cast<Kind>(state.range(0))); }
BENCHMARK(BM_Memcpy)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
