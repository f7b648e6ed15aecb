// Encodes arbitrary bytes with one method through the encode pipeline and, when
// the result is accepted, decodes it again: it must give the input back.
#include <cstdint>
#include <cstdlib>

#include "workbench/Pipelines.h"
#include "fuzz/FuzzPort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  if (size == 0) return 0;
  const FormatType tag = MakeFormatType(ZELVO_FUZZ_TYPE);
  WorkbenchState state;
  state.Source.SetContent(ByteSpan(data, size));
  fuzz::SilentPort port;
  if (!EncodeSource(state, port, *FindMethod(tag))) return 0;  // a size-rule refusal
  state.Source = state.Target;
  if (!DecodeSource(state, port, *FindMethod(tag))) std::abort();
  const ByteSpan back = state.Target.View();
  if (back.size() != size || !std::equal(back.begin(), back.end(), data)) std::abort();
  return 0;
}
