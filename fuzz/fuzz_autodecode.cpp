// Automatic decoding of arbitrary bytes, both questions answered Yes.
#include <cstdint>
#include <cstdlib>

#include "workbench/AutoDecode.h"
#include "fuzz/FuzzPort.h"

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
  const ByteSpan source = state.Source.View();
  if (source.size() != size || !std::equal(source.begin(), source.end(), data)) std::abort();  // Source given back
  return 0;
}
