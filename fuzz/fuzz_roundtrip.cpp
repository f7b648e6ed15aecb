// Encodes arbitrary bytes with one method through the encode pipeline and, when
// the result is accepted, decodes it again: it must give the input back.
#include <algorithm>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/Pipelines.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_roundtrip", zelvo::fuzz::RoundTrips};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  if (size == 0) return 0;
  WorkbenchState state;
  state.Source.SetContent(ByteSpan(data, size));
  fuzz::SilentPort port;
  if (!EncodeSource(state, port, fuzz::FuzzedRow())) return 0;  // a size-rule refusal
  state.Source = state.Target;
  FUZZ_CHECK(DecodeSource(state, port, fuzz::FuzzedRow()));
  const ByteSpan back = state.Target.View();
  FUZZ_CHECK(back.size() == size && std::equal(back.begin(), back.end(), data));
  return 0;
}
