// The byte statistics of a pane (counting and ranking) on each 16,000,000-byte
// input, beside BM_Memcpy of the same inputs and beside the plain reference count
// (a split-counter histogram with 8-byte loads), so that the ratio of the two is
// read straight off the table. Argument: the input kind.
#include <array>
#include <cstring>

#include "bench/BenchInputs.h"
#include "core/ByteCounts.h"
#include "workbench/ContentStatistics.h"

namespace zelvo::bench {
namespace {

// The reference: four tables of counters, each 8-byte load spread over them.
std::array<std::uint32_t, 256> ReferenceHistogram(const std::uint8_t* p, std::size_t n) {
  std::array<std::array<std::uint32_t, 256>, 4> c{};
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    ++c[0][w & 0xFF];
    ++c[1][(w >> 8) & 0xFF];
    ++c[2][(w >> 16) & 0xFF];
    ++c[3][(w >> 24) & 0xFF];
    ++c[0][(w >> 32) & 0xFF];
    ++c[1][(w >> 40) & 0xFF];
    ++c[2][(w >> 48) & 0xFF];
    ++c[3][w >> 56];
  }
  for (; i < n; ++i) ++c[0][p[i]];
  std::array<std::uint32_t, 256> out{};
  for (std::size_t v = 0; v < 256; ++v) out[v] = c[0][v] + c[1][v] + c[2][v] + c[3][v];
  return out;
}

template <typename Count>
void Run(benchmark::State& state, Count count) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(count(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

void BM_CountContentFrequency(benchmark::State& state) {
  Run(state, [](const Bytes& in) { return CountContentFrequency(in).highest; });
}
void BM_CountByteValuesOneThread(benchmark::State& state) {
  Run(state, [](const Bytes& in) { return CountByteValuesSerial(in)[0]; });
}
void BM_ReferenceHistogram(benchmark::State& state) {
  Run(state, [](const Bytes& in) { return ReferenceHistogram(in.data(), in.size())[0]; });
}
BENCHMARK(BM_CountContentFrequency)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountByteValuesOneThread)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceHistogram)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
