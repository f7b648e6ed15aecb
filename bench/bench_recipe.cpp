// A recipe encoded as zelvo.encode(recipe, data) runs it in C++: the steps
// parsed, then the encode rule once per step, each step's tagged result the
// next one's input. Python's figure for the same call is set beside this one by
// bench/bench_python.py. Names: BM_EncodeRecipe/<input>/<recipe> and
// BM_DecodeRecipe/<input>/<recipe> (the recipe's result decoded, the last step first).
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

Bytes DecodeRecipe(const std::string& recipe, ByteSpan data) {
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  if (!steps) throw std::invalid_argument(error);
  Bytes current;
  ByteSpan input = data;
  for (auto step = steps->rbegin(); step != steps->rend(); ++step) {
    StepResult result = DecodeStep(*step->row, input, {});
    if (!result.Ok()) throw std::runtime_error(recipe + ": a step failed to decode");
    current = std::move(result.bytes);
    input = current;
  }
  return current;
}

// The recipes bench/bench_python.py measures, in its order.
constexpr const char* kRecipes[] = {"transpose:2", "transpose:4", "transpose:8", "delta:1", "delta:2",
                                    "delta:4",     "delta:8",     "xor:1",       "xor:4",   "xor:8",
                                    "shuffle",     "delta:4,transpose:4",        "zlib"};

void Register(Kind kind, const std::string& recipe, bool decode) {
  const std::string name = std::string(decode ? "BM_DecodeRecipe/" : "BM_EncodeRecipe/") + KindName(kind) + "/" + recipe;
  benchmark::RegisterBenchmark(name.c_str(),
                               [kind, recipe, decode](benchmark::State& state) {
                                 const Bytes& in = Input(kind);
                                 const Bytes encoded = decode ? EncodeRecipe(recipe, in) : Bytes();
                                 for (auto _ : state) {
                                   Bytes out = decode ? DecodeRecipe(recipe, encoded) : EncodeRecipe(recipe, in);
                                   benchmark::DoNotOptimize(out.data());
                                 }
                                 state.SetLabel(KindName(kind));
                                 state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                         static_cast<std::int64_t>(in.size()));
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

const bool kRegistered = [] {
  for (const Kind kind : {Kind::RealBinary, Kind::RealText})
    for (const bool decode : {false, true})
      for (const char* recipe : kRecipes) Register(kind, recipe, decode);
  return true;
}();

}  // namespace
}  // namespace zelvo::bench
