// Automatic decoding of arbitrary bytes, both questions answered Yes.
#include <algorithm>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/AutoDecode.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_autodecode", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  // Chains are cut short: each step may handle up to the size limit.
  static const bool steps = (SetAutoDecodeMaxSteps(100), true);
  (void)steps;
  const fuzz::CostBound bound;
  WorkbenchState state;
  state.Source.SetContent(ByteSpan(data, size));
  fuzz::SilentPort port;
  CommandAutoDecode(state, port);
  // The Source is given back as it was.
  const ByteSpan source = state.Source.View();
  FUZZ_CHECK(source.size() == size && std::equal(source.begin(), source.end(), data));
  return 0;
}
