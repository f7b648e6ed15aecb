// The stack search at depth 2 with a beam of 1 over arbitrary bytes (the first
// 384), judged by ZLib at level 1: it ends without a crash, ranks only stacks
// it confirmed, and its winner's output is the winner's chain over the bytes,
// which its decoders undo step by step.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/StackSearch.h"
#include "workbench/Steps.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_search", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  constexpr std::size_t kMaxInput = 384;
  const fuzz::CostBound bound;
  if (size == 0) return 0;
  const auto source = std::make_shared<const Bytes>(data, data + std::min(size, kMaxInput));
  SearchSettings settings;
  settings.backend = *ParseBackend("zlib:1");
  settings.depth = 2;
  settings.beam = 1;
  settings.jobs = 1;
  const std::atomic<bool> never{false};
  const SearchResult result = RunStackSearch(source, settings, {}, never);
  FUZZ_CHECK(!result.cancelled);
  FUZZ_CHECK(result.measured == result.tried.size());
  for (std::size_t i : result.ranked) {
    FUZZ_CHECK(i < result.tried.size());
    FUZZ_CHECK(result.tried[i].finalSize.has_value());
    FUZZ_CHECK(result.tried[i].stack.steps.size() <= 2);
  }
  const SearchCandidate* best = result.Best();
  FUZZ_CHECK(best != nullptr);  // "none" is always measured
  FUZZ_CHECK(result.None() != nullptr);
  FUZZ_CHECK(*best->finalSize <= *result.None()->finalSize);
  FUZZ_CHECK(result.bestOutput != nullptr);
  const ChainOutput chain = ApplyChain(best->stack, *source);
  FUZZ_CHECK(!chain.refusal.has_value());
  FUZZ_CHECK(chain.bytes == *result.bestOutput);
  Bytes back = chain.bytes;
  for (auto step = best->stack.steps.rbegin(); step != best->stack.steps.rend(); ++step) {
    StepResult undone = DecodeStep(**step, back);
    FUZZ_CHECK(undone.Ok());
    back = std::move(undone.bytes);
  }
  FUZZ_CHECK(back == *source);
  return 0;
}
