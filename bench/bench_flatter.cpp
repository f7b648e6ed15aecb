// Encode and decode of every Flatter and Eliminator method on each 16,000,000-byte
// input, beside BM_Memcpy of the same inputs. Argument: the input kind.
#include "bench/BenchInputs.h"
#include "codecs/flatter/Flatter64Fix.h"
#include "codecs/flatter/Eliminator128FixHigh.h"
#include "codecs/flatter/Eliminator128FixLow.h"
#include "codecs/flatter/Eliminator128X.h"
#include "codecs/flatter/FlatLessThanX.h"
#include "codecs/flatter/Flatter100Var.h"
#include "codecs/flatter/FlatterX.h"

namespace zelvo::bench {
namespace {

using EncodeFn = Bytes (*)(ByteSpan, FormatType);
using DecodeFn = DecodeResult (*)(ByteSpan, FormatType);

// Input is fetched before the loop, so reading or generating the buffer is not timed. Each pass
// does include allocating and freeing its payload. The type byte selects the variant where one
// encoder serves several methods.
void RunEncode(benchmark::State& state, EncodeFn encode, std::uint8_t typeByte) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  for (auto _ : state) {
    Bytes payload = encode(in, MakeFormatType(typeByte));
    // Without this use of the result the compiler could treat the encoded bytes as unneeded.
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

// The payload is built once, outside the timed loop, so only decoding is measured. Encoder and
// decoder must be given the same type byte, because the payload is laid out for that variant.
void RunDecode(benchmark::State& state, EncodeFn encode, DecodeFn decode, std::uint8_t typeByte) {
  const Bytes& in = Input(static_cast<Kind>(state.range(0)));
  state.SetLabel(KindName(static_cast<Kind>(state.range(0))));
  const Bytes payload = encode(in, MakeFormatType(typeByte));
  for (auto _ : state) {
    DecodeResult r = decode(payload, MakeFormatType(typeByte));
    benchmark::DoNotOptimize(r.bytes.data());
  }
  // Measured in decoded bytes, like the encoders, so both compare with memcpy.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

// These codecs take no FormatType, so the adapters accept and drop it to fit EncodeFn and
// DecodeFn, which lets RunEncode and RunDecode serve every method.
Bytes Flatter100VarEncode(ByteSpan s, FormatType) { return EncodeFlatter100Var(s); }
DecodeResult Flatter100VarDecode(ByteSpan p, FormatType) { return DecodeFlatter100Var(p); }
Bytes FixLowEncode(ByteSpan s, FormatType) { return EncodeEliminator128FixLow(s); }
DecodeResult FixLowDecode(ByteSpan p, FormatType) { return DecodeEliminator128FixLow(p); }
Bytes FixHighEncode(ByteSpan s, FormatType) { return EncodeEliminator128FixHigh(s); }
DecodeResult FixHighDecode(ByteSpan p, FormatType) { return DecodeEliminator128FixHigh(p); }
Bytes X128Encode(ByteSpan s, FormatType) { return EncodeEliminator128X(s); }
DecodeResult X128Decode(ByteSpan p, FormatType) { return DecodeEliminator128X(p); }

// Defines and registers an encode and a decode benchmark; Flatter64Fix gives BM_Flatter64FixEncode
// and BM_Flatter64FixDecode. The range 0 to 4 is cast to Kind, so it follows the enumerator order
// (0 RealBinary, 4 RealMedia) and must grow with the enum. The last line has no semicolon because
// each use supplies it.
#define ZELVO_FLATTER_BENCH(name, enc, dec, type)                                       \
  void BM_##name##Encode(benchmark::State& state) { RunEncode(state, enc, type); }      \
  void BM_##name##Decode(benchmark::State& state) { RunDecode(state, enc, dec, type); } \
  BENCHMARK(BM_##name##Encode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);        \
  BENCHMARK(BM_##name##Decode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)

// This row and the next call the same functions; only the type byte, 0x08 or 0x10, tells the two
// methods apart.
ZELVO_FLATTER_BENCH(Flatter64Fix, EncodeFlatter64Fix, DecodeFlatter64Fix, 0x08);
ZELVO_FLATTER_BENCH(Eliminator64Fix, EncodeFlatter64Fix, DecodeFlatter64Fix, 0x10);
ZELVO_FLATTER_BENCH(Flatter128Fix, EncodeFlatLessThanX, DecodeFlatLessThanX, 0x0B);
ZELVO_FLATTER_BENCH(Eliminator200Fix, EncodeFlatLessThanX, DecodeFlatLessThanX, 0x14);
ZELVO_FLATTER_BENCH(Flatter128Var, EncodeFlatterX, DecodeFlatterX, 0x0C);
ZELVO_FLATTER_BENCH(Flatter200Var, EncodeFlatterX, DecodeFlatterX, 0x0D);
// From here down the adapters ignore the type byte, so changing it in these rows would not change
// what is measured.
ZELVO_FLATTER_BENCH(Flatter100Var, Flatter100VarEncode, Flatter100VarDecode, 0x0A);
ZELVO_FLATTER_BENCH(Eliminator128FixLow, FixLowEncode, FixLowDecode, 0x11);
ZELVO_FLATTER_BENCH(Eliminator128FixHigh, FixHighEncode, FixHighDecode, 0x12);
ZELVO_FLATTER_BENCH(Eliminator128X, X128Encode, X128Decode, 0x13);

}  // namespace
}  // namespace zelvo::bench
