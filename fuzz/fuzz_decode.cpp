// Decodes arbitrary bytes as the payload of one method, through DecodeByTag, so
// the pipeline's handling of a refused payload is covered too. A decoder may
// refuse; it may not crash, read outside its payload, grow past the size limit or
// take long or much memory for one input.
#include <cstdint>
#include <cstring>

#include "core/ByteIO.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/Pipelines.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_decode", zelvo::fuzz::HasDecoder};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const fuzz::CostBound bound;
  const FormatType tag = fuzz::FuzzedRow().Tag();
  Bytes source(size + 4);
  WriteLE32(source.data(), tag);
  if (size > 0) std::memcpy(source.data() + 4, data, size);
  WorkbenchState state;
  state.Source.SetContent(std::move(source));
  state.Target.SetContent(Bytes{0xAA, 0xBB});
  fuzz::SilentPort port;
  const bool failed = !DecodeByTag(state, port, fuzz::FuzzedRow(), false);
  // A refusal keeps the Target as it was.
  if (failed) FUZZ_CHECK(state.Target.Content() == Bytes{0xAA, 0xBB});
  FUZZ_CHECK(static_cast<std::size_t>(state.Target.Length()) <= SizeLimit());
  return 0;
}
