// Automatic decoding with a size limit of 4 MiB, four times the other targets',
// so that a small input can hold a chain of large steps that only the chain's
// total bound (4 x the limit) stops. Whatever the input: every step stays within
// the two-buffer bound, the chain stops at the first step past the total, and
// the Source is given back as it was.
#include <algorithm>
#include <cstdint>

#include "core/SizeLimit.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/AutoDecode.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_chaintotal", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  constexpr std::size_t kLimit = std::size_t{4} << 20;
  // Set at the first input, after the fuzz limit every target starts with.
  static const bool limits = (SetSizeLimit(kLimit), SetAutoDecodeMaxTotal(0), SetAutoDecodeMaxSteps(1000), true);
  (void)limits;
  const fuzz::CostBound bound;
  FUZZ_CHECK(SizeLimit() == kLimit && AutoDecodeMaxTotal() == kAutoDecodeTotalFactor * kLimit);
  WorkbenchState state;
  state.Source.SetContent(ByteSpan(data, size));
  fuzz::SilentPort port;
  const AutoDecodeOutcome outcome = CommandAutoDecode(state, port);
  const ByteSpan source = state.Source.View();
  FUZZ_CHECK(source.size() == size && std::equal(source.begin(), source.end(), data));

  std::size_t made = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < outcome.steps.size(); ++i) {
    const PeeledLayer& step = outcome.steps[i];
    if (step.failed) {
      FUZZ_CHECK(i + 1 == outcome.steps.size());
      break;
    }
    FUZZ_CHECK(step.sizeAfter <= kLimit);
    // From the second step on, the step's input is held beside its output.
    if (i > 0) FUZZ_CHECK(step.sizeBefore + step.sizeAfter <= kLimit);
    made += step.sizeAfter;
    last = step.sizeAfter;
  }
  FUZZ_CHECK(outcome.totalReached == (made > AutoDecodeMaxTotal()));
  FUZZ_CHECK(made - last <= AutoDecodeMaxTotal());
  return 0;
}
