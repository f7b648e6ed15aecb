// The Bytes view's find and entropy strip over 16,000,000 bytes, beside
// BM_Memcpy of the same input: a pattern found and counted through the whole
// buffer (a rare one and a common one), and the order-0 entropy of every 4 KiB
// window. Bytes per second count the length searched or measured.
#include "bench/BenchInputs.h"
#include "workbench/ByteFind.h"
#include "workbench/EntropyStrip.h"

namespace zelvo::bench {
namespace {

void BM_FindCount(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const Bytes& in = Input(kind);
  // Four bytes taken from the middle of the input (found at least once), or
  // a common two-byte pair of the kind.
  const bool common = state.range(1) != 0;
  const Bytes pattern = common ? Bytes{in[in.size() / 3], in[in.size() / 3 + 1]}
                               : Bytes(in.begin() + static_cast<std::ptrdiff_t>(in.size() / 2),
                                       in.begin() + static_cast<std::ptrdiff_t>(in.size() / 2 + 4));
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = CountMatches(in, pattern);
    benchmark::DoNotOptimize(matches);
  }
  state.SetLabel(std::string(KindName(kind)) + (common ? " common 2-byte pattern, " : " 4-byte pattern, ") +
                 std::to_string(matches) + " matches");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_FindCount)
    ->Args({static_cast<int>(Kind::RealBinary), 0})
    ->Args({static_cast<int>(Kind::RealText), 0})
    ->Args({static_cast<int>(Kind::Random), 0})
    ->Args({static_cast<int>(Kind::RealBinary), 1})
    ->Unit(benchmark::kMillisecond);

void BM_EntropyStrip(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const Bytes& in = Input(kind);
  std::size_t windows = 0;
  for (auto _ : state) {
    const std::vector<float> values = WindowEntropies(in);
    windows = values.size();
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(std::string(KindName(kind)) + ", " + std::to_string(windows) + " windows of 4 KiB");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_EntropyStrip)
    ->Arg(static_cast<int>(Kind::RealBinary))
    ->Arg(static_cast<int>(Kind::Random))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zelvo::bench
