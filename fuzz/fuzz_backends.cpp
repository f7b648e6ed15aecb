// Decodes arbitrary bytes as a zstd, an xz and a brotli payload, then encodes
// them with each of the three at a fast level and decodes that again. A decoder
// may refuse, with a reason; it may not crash, read outside its payload, give
// more than the size limit or take long; an encoder's payload must give its
// input back.
#include <algorithm>
#include <cstdint>

#include "codecs/backends/BackendCodecs.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_backends", nullptr};

namespace {

using namespace zelvo;

struct Method {
  Bytes (*encode)(ByteSpan, BackendLevel);
  DecodeResult (*decode)(ByteSpan);
  BackendLevel fast;
};

const Method kMethods[] = {
    {EncodeZstd, DecodeZstd, {1}},
    {EncodeXz, DecodeXz, {0}},
    {EncodeBrotli, DecodeBrotli, {1}},
};

void CheckRefusalOrBytes(const DecodeResult& r) {
  if (r.status == DecodeStatus::Ok)
    FUZZ_CHECK(r.bytes.size() <= DecodeLimit());
  else
    FUZZ_CHECK(!r.detail.empty() && r.bytes.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::CostBound bound;
  const ByteSpan input(data, size);
  for (const Method& m : kMethods) {
    CheckRefusalOrBytes(m.decode(input));
    const Bytes payload = m.encode(input, m.fast);
    FUZZ_CHECK(!payload.empty());
    const DecodeResult back = m.decode(payload);
    FUZZ_CHECK(back.status == DecodeStatus::Ok &&
               std::equal(back.bytes.begin(), back.bytes.end(), input.begin(), input.end()));
  }
  return 0;
}
