// Encode and decode of every byte-level codec on each 16,000,000-byte input
// (real binary, real text, zeros, random), beside BM_Memcpy of the same inputs.
// Argument: the input kind. Decoding is measured in decoded bytes. Figures are of
// wall time: some codecs work in parts on threads, and the time of the calling
// thread alone would leave their workers out.
#include <array>

#include "bench/BenchInputs.h"
#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"

namespace zelvo::bench {
namespace {

using EncodeFn = Bytes (*)(ByteSpan);
using DecodeFn = DecodeResult (*)(ByteSpan);

void BM_BytesEncode(benchmark::State& state, EncodeFn encode) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  for (auto _ : state) {
    Bytes payload = encode(in);
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

void BM_BytesDecode(benchmark::State& state, EncodeFn encode, DecodeFn decode) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  const Bytes payload = encode(in);
  if (payload.empty()) {
    state.SkipWithError("the encoder refuses this input");
    return;
  }
  for (auto _ : state) {
    DecodeResult r = decode(payload);
    benchmark::DoNotOptimize(r.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

// Sort & Swap's replace pass alone: the 256-entry translation of the whole input.
void BM_SortSwapReplace(benchmark::State& state) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  std::array<std::uint8_t, 256> table{};
  for (std::size_t v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(255 - v);
  Bytes out(in.size());
  for (auto _ : state) {
    TranslateBytes(in.data(), out.data(), in.size(), table);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_SortSwapReplace)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_BytesEncode, RLE, EncodeRle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesDecode, RLE, EncodeRle, DecodeRle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesEncode, Shuffle, EncodeShuffle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesDecode, Shuffle, EncodeShuffle, DecodeShuffle)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesEncode, SortSwap, EncodeSortSwap)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesDecode, SortSwap, EncodeSortSwap, DecodeSortSwap)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesEncode, VarBit, EncodeVariableBit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesDecode, VarBit, EncodeVariableBit, DecodeVariableBit)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesEncode, Separator, EncodeSeparator)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BytesDecode, Separator, EncodeSeparator, DecodeSeparator)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zelvo::bench
