// The block container's reader and decoder on arbitrary bytes: every input
// ends in a status without a crash, a container that decodes completely hands
// on exactly the total its header states (when it states one), and no block
// handed on is longer than the header's block size.
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/BlockContainer.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_blocks", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const fuzz::CostBound bound;
  const ByteSpan bytes(data, size);
  SpanInput input(bytes);
  BlockHeader header;
  if (size >= kBlockHeaderLength) {
    SpanInput headerOnly(bytes);
    BlockReader reader(headerOnly);
    if (reader.ReadHeader() == BlockStatus::Block) header = reader.Header();
  }
  std::uint64_t handed = 0;
  const BlocksOutcome out = DecodeBlocks(
      input,
      [&](ByteSpan block) {
        FUZZ_CHECK(!block.empty() && block.size() <= header.blockSize);
        handed += block.size();
        return true;
      },
      true);
  FUZZ_CHECK(handed == out.decodedLength);
  FUZZ_CHECK(out.damaged.size() == out.damageDetails.size());
  if (out.status == BlockStatus::End && header.TotalKnown()) FUZZ_CHECK(out.decodedLength == header.totalLength);
  if (out.status != BlockStatus::End) FUZZ_CHECK(!out.detail.empty());
  return 0;
}
