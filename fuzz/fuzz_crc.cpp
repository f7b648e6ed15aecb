// The checksum word on arbitrary bytes: Add CRC puts a word in front that
// CRC32 Check accepts and Remove CRC takes off again, giving the bytes back
// (bytes whose checksum is 0 get the single byte 00, as the format has it);
// the commands on any buffer end without a crash, leave the Source as it was,
// and remove a word only where the check accepts it.
#include <algorithm>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/CrcWord.h"
#include "workbench/Workbench.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_crc", nullptr};

namespace {

bool SameBytes(zelvo::ByteSpan a, zelvo::ByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const fuzz::CostBound bound;
  const ByteSpan input(data, size);
  const bool hasWord = CheckCRC(input);
  FUZZ_CHECK(!hasWord || size >= 4);

  const Bytes added = AddCRC(input);
  const bool zeroSum = GetCRC(input) == 0;
  if (zeroSum) {
    FUZZ_CHECK(added == Bytes{0x00});
  } else {
    FUZZ_CHECK(added.size() == size + 4);
    FUZZ_CHECK(CheckCRC(added));
    FUZZ_CHECK(SameBytes(ByteSpan(added).subspan(4), input));
  }

  fuzz::SilentPort port;
  {
    WorkbenchState state;
    state.Source.SetContent(input);
    const bool ok = CommandCRCAdd(state, port);
    FUZZ_CHECK(SameBytes(state.Source.View(), input));
    if (ok) FUZZ_CHECK(SameBytes(state.Target.View(), added));
  }
  if (!zeroSum) {
    // Remove CRC of the added word gives the bytes back.
    WorkbenchState state;
    state.Source.SetContent(added);
    FUZZ_CHECK(CommandCRCCheck(state, port));
    const bool removed = CommandCRCRemove(state, port);
    FUZZ_CHECK(SameBytes(state.Source.View(), added));
    FUZZ_CHECK(removed);
    FUZZ_CHECK(SameBytes(state.Target.View(), input));
  }
  {
    // On the bytes as they are: a word is removed only when it checks.
    WorkbenchState state;
    state.Source.SetContent(input);
    const bool checked = CommandCRCCheck(state, port);
    (void)CommandCRCGet(state, port);
    const bool removed = CommandCRCRemove(state, port);
    FUZZ_CHECK(SameBytes(state.Source.View(), input));
    FUZZ_CHECK(checked == hasWord || size < 4);
    if (removed) {
      FUZZ_CHECK(hasWord);
      FUZZ_CHECK(SameBytes(state.Target.View(), input.subspan(4)));
    }
  }
  return 0;
}
