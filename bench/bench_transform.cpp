// Encode and decode of the transforms (types 60 to 66) on the 16,000,000-byte
// real binary input, beside BM_Memcpy/0 of the same input in the same run.
// Decoding is measured in decoded bytes. BM_TransformNarrow* are the same
// without AVX2 (the SSSE3 loops), as a processor without it runs them.
#include <functional>
#include <optional>

#include "bench/BenchInputs.h"
#include "codecs/transform/Transform.h"
#include "codecs/transform/TransformSimd.h"

namespace zelvo::bench {
namespace {

using Encoder = std::function<Bytes(ByteSpan)>;
using Decoder = DecodeResult (*)(ByteSpan);

void Encode(benchmark::State& state, const Encoder& encode) {
  const Bytes& in = Input(Kind::RealBinary);
  for (auto _ : state) {
    Bytes payload = encode(in);
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
  state.SetLabel("binary");
}

void Decode(benchmark::State& state, const Encoder& encode, Decoder decode) {
  const Bytes& in = Input(Kind::RealBinary);
  const Bytes payload = encode(in);
  for (auto _ : state) {
    DecodeResult r = decode(payload);
    benchmark::DoNotOptimize(r.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
  state.SetLabel("binary");
}

template <Bytes (*E)(ByteSpan, const TransformParams&)>
Encoder With(std::uint8_t width, std::uint8_t order, std::uint8_t bigEndian, std::uint32_t distance) {
  const TransformParams p{width, order, bigEndian, distance, 0};
  return [p](ByteSpan in) { return E(in, p); };
}

// Keeps the loops to SSSE3 while it exists.
struct NarrowLoops {
  NarrowLoops() { transform::simd::AllowWideVectorLoops(false); }
  ~NarrowLoops() { transform::simd::AllowWideVectorLoops(true); }
  NarrowLoops(const NarrowLoops&) = delete;
  NarrowLoops& operator=(const NarrowLoops&) = delete;
};

// Registers the encode and the decode of one configuration, named after it,
// with every loop the processor has and without AVX2.
void Register(const std::string& name, const Encoder& encode, Decoder decode) {
  for (const bool narrow : {false, true}) {
    const std::string kind = narrow ? "BM_TransformNarrow" : "BM_Transform";
    benchmark::RegisterBenchmark((kind + "Encode/" + name).c_str(),
                                 [encode, narrow](benchmark::State& s) {
                                   const std::optional<NarrowLoops> loops =
                                       narrow ? std::optional<NarrowLoops>(std::in_place) : std::nullopt;
                                   Encode(s, encode);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((kind + "Decode/" + name).c_str(),
                                 [encode, decode, narrow](benchmark::State& s) {
                                   const std::optional<NarrowLoops> loops =
                                       narrow ? std::optional<NarrowLoops>(std::in_place) : std::nullopt;
                                   Decode(s, encode, decode);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

const bool registered = [] {
  for (const std::uint8_t w : {2, 4, 8, 3})
    Register("transpose:" + std::to_string(w), With<EncodeTranspose>(w, 0, 0, 0), DecodeTranspose);
  for (const std::uint8_t w : {1, 2, 4, 8}) {
    Register("delta:" + std::to_string(w), With<EncodeDelta>(w, 1, 0, 1), DecodeDelta);
    Register("xor:" + std::to_string(w), With<EncodeXor>(w, 0, 0, 1), DecodeXor);
  }
  Register("delta:1:distance=3", With<EncodeDelta>(1, 1, 0, 3), DecodeDelta);
  Register("delta:2:big-endian", With<EncodeDelta>(2, 1, 1, 1), DecodeDelta);
  Register("delta:2:distance=2:order=2", With<EncodeDelta>(2, 2, 0, 2), DecodeDelta);
  for (const std::uint8_t order : {2, 3, 4})
    Register("delta:1:order=" + std::to_string(order), With<EncodeDelta>(1, order, 0, 1), DecodeDelta);
  for (const std::uint8_t w : {1, 2, 4, 8})
    Register("bit-planes:" + std::to_string(w), With<EncodeBitPlanes>(w, 0, 0, 0), DecodeBitPlanes);
  for (std::uint8_t predictor = 0; predictor <= 4; ++predictor)
    Register("grid:1:rows=4000:predictor=" + std::to_string(predictor), With<EncodeGrid>(1, predictor, 0, 4000),
             DecodeGrid);
  Register("grid:2:rows=2000:predictor=3", With<EncodeGrid>(2, 3, 0, 2000), DecodeGrid);
  Register("branch-x86", EncodeBranchX86, DecodeBranchX86);
  Register("branch-arm64", EncodeBranchArm64, DecodeBranchArm64);
  return true;
}();

}  // namespace
}  // namespace zelvo::bench
