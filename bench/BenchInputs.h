// The 16,000,000-byte inputs every benchmark runs on, made at run time by
// bench/make_inputs.sh from files this machine's packages installed (executables
// and libraries, documentation and man pages, fonts and images), plus zeros and
// seeded random bytes. Nothing large is committed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

#include "core/CodecTypes.h"

namespace zelvo::bench {

inline constexpr std::size_t kInputSize = 16'000'000;

enum class Kind { RealBinary, RealText, Zeros, Random, RealMedia };

const char* KindName(Kind kind);

// The input of a kind, made once per process and kept.
const Bytes& Input(Kind kind);

// The memcpy of the same input, reported like the codecs so each figure is also
// a ratio to memory speed.
inline void MemcpyBaseline(benchmark::State& state, Kind kind) {
  const Bytes& in = Input(kind);
  Bytes out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in.size()));
}

}  // namespace zelvo::bench
