// A recipe encoded as zelvo.encode(recipe, data) runs it in C++: the steps
// parsed, then the encode rule once per step, each step's tagged result the
// next one's input. Python's figure for the same call is set beside this one by
// bench/bench_python.py. Names: BM_EncodeRecipe/<input>/<recipe>.
#include <stdexcept>
#include <string>

#include "bench/BenchInputs.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

namespace zelvo::bench {
namespace {

Bytes EncodeRecipe(const std::string& recipe, ByteSpan data) {
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  if (!steps) throw std::invalid_argument(error);
  Bytes current;
  ByteSpan input = data;
  for (const MethodStep& step : *steps) {
    StepResult result = EncodeStep(step, input, {});
    if (!result.Ok()) throw std::runtime_error(recipe + ": a step failed");
    current = std::move(result.bytes);
    input = current;
  }
  return current;
}

const bool kRegistered = [] {
  for (const Kind kind : {Kind::RealBinary, Kind::RealText}) {
    for (const char* recipe : {"transpose:4", "delta:4", "shuffle", "delta:4,transpose:4", "zlib"}) {
      const std::string name = std::string("BM_EncodeRecipe/") + KindName(kind) + "/" + recipe;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [kind, recipe = std::string(recipe)](benchmark::State& state) {
                                     const Bytes& in = Input(kind);
                                     for (auto _ : state) {
                                       Bytes out = EncodeRecipe(recipe, in);
                                       benchmark::DoNotOptimize(out.data());
                                     }
                                     state.SetLabel(KindName(kind));
                                     state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                             static_cast<std::int64_t>(in.size()));
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
}  // namespace zelvo::bench
