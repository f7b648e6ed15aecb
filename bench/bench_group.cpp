// Encode and decode of the group methods 40, 41 and 43 on each 16,000,000-byte
// input (real binary, real text, zeros, random) and on a narrow-band input made
// here, beside memcpy of the same inputs. Argument: the input kind, 4 for the
// narrow-band input. Decoding runs on the payload the scan builds even where the
// encoder would refuse it for its size, and is measured in decoded bytes.
#include <cstring>
#include <random>

#include "bench/BenchInputs.h"
#include "codecs/group/GroupCompress.h"

namespace zelvo::bench {
namespace {

constexpr int kNarrowBand = 4;

// Runs of 20 ... 300 bytes, each inside a band of at most 40 values at a random
// base: every run is a group for all three methods.
const Bytes& NarrowBand() {
  static const Bytes input = [] {
    Bytes out(kInputSize);
    std::mt19937 rng(42);
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t run = std::min<std::size_t>(20 + rng() % 281, out.size() - pos);
      const unsigned base = rng() % 216;
      for (std::size_t i = 0; i < run; ++i) out[pos + i] = static_cast<std::uint8_t>(base + rng() % 41);
      pos += run;
    }
    return out;
  }();
  return input;
}

const Bytes& GroupInput(int kind) { return kind == kNarrowBand ? NarrowBand() : Input(static_cast<Kind>(kind)); }

const char* GroupInputName(int kind) { return kind == kNarrowBand ? "narrow band" : KindName(static_cast<Kind>(kind)); }

void BM_GroupMemcpy(benchmark::State& state) {
  if (state.range(0) != kNarrowBand) {
    MemcpyBaseline(state, static_cast<Kind>(state.range(0)));
    state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
    return;
  }
  const Bytes& in = NarrowBand();
  Bytes out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(GroupInputName(kNarrowBand));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

void BM_GroupEncode(benchmark::State& state, std::uint8_t type) {
  const Bytes& in = GroupInput(static_cast<int>(state.range(0)));
  std::size_t payloadSize = 0;
  for (auto _ : state) {
    Bytes payload = EncodeGroup(in, MakeFormatType(type));
    payloadSize = payload.size();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetLabel(std::string(GroupInputName(static_cast<int>(state.range(0)))) +
                 (payloadSize == 0 ? " (refused)" : " -> " + std::to_string(payloadSize)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

void BM_GroupDecode(benchmark::State& state, std::uint8_t type) {
  const Bytes& in = GroupInput(static_cast<int>(state.range(0)));
  state.SetLabel(GroupInputName(static_cast<int>(state.range(0))));
  const Bytes payload = GroupPayload(in, MakeFormatType(type));
  for (auto _ : state) {
    DecodeResult r = DecodeGroup(payload, MakeFormatType(type));
    benchmark::DoNotOptimize(r.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

BENCHMARK(BM_GroupMemcpy)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupEncode, Compress64, 0x40)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupDecode, Compress64, 0x40)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupEncode, Compress100, 0x41)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupDecode, Compress100, 0x41)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupEncode, Compress128, 0x43)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupDecode, Compress128, 0x43)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
