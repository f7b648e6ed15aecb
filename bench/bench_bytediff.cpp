// The difference scan of the Bytes view: two 16,000,000-byte buffers compared
// whole (differing bytes, ranges and their checkpoints), beside BM_Memcpy of the
// same input. Bytes per second count the length compared, as memcpy counts the
// length copied.
#include "bench/BenchInputs.h"
#include "workbench/ByteDiff.h"

namespace zelvo::bench {
namespace {

enum class Pairing { Identical, Sparse, AgainstRandom };

const char* PairingName(Pairing pairing) {
  switch (pairing) {
    case Pairing::Identical:
      return "identical copy";
    case Pairing::Sparse:
      return "one byte in 4096 changed";
    case Pairing::AgainstRandom:
      return "against random bytes";
  }
  return "";
}

void BM_DiffScan(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto pairing = static_cast<Pairing>(state.range(1));
  const Bytes& a = Input(kind);
  Bytes b = pairing == Pairing::AgainstRandom ? Input(Kind::Random) : a;
  if (pairing == Pairing::Sparse)
    for (std::size_t i = 0; i < b.size(); i += 4096) b[i] ^= 0x5A;
  std::uint64_t ranges = 0;
  for (auto _ : state) {
    const DiffScan scan = ScanDifferences(a, b);
    ranges = scan.Ranges();
    benchmark::DoNotOptimize(ranges);
  }
  state.SetLabel(std::string(KindName(kind)) + " " + PairingName(pairing) + ", " + std::to_string(ranges) + " ranges");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}
BENCHMARK(BM_DiffScan)
    ->Args({static_cast<int>(Kind::RealBinary), static_cast<int>(Pairing::Identical)})
    ->Args({static_cast<int>(Kind::RealBinary), static_cast<int>(Pairing::Sparse)})
    ->Args({static_cast<int>(Kind::RealBinary), static_cast<int>(Pairing::AgainstRandom)})
    ->Args({static_cast<int>(Kind::RealText), static_cast<int>(Pairing::Sparse)})
    ->Unit(benchmark::kMillisecond);

// From the start of a buffer, every differing range in turn, as F3 walks them.
void BM_NextDifferenceWalk(benchmark::State& state) {
  const Bytes& a = Input(Kind::RealBinary);
  Bytes b = a;
  for (std::size_t i = 0; i < b.size(); i += 4096) b[i] ^= 0x5A;
  std::uint64_t steps = 0;
  for (auto _ : state) {
    steps = 0;
    for (auto range = NextDifference(a, b, 0); range; range = NextDifference(a, b, range->offset + 1)) ++steps;
    benchmark::DoNotOptimize(steps);
  }
  state.SetLabel("binary one byte in 4096 changed, " + std::to_string(steps) + " steps");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}
BENCHMARK(BM_NextDifferenceWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
