#include "codecs/bytes/modSeparateHiLo.h"

#include <cstring>
#include <string>

#include "core/ByteIO.h"
#include "core/XValue2.h"

namespace zelvo {

namespace {

constexpr bool IsLow(std::uint8_t b) { return b < 0x80; }

}  // namespace

Bytes EncodeSeparator(ByteSpan source) {
  const std::size_t n = source.size();
  if (n == 0) return {};
  const std::uint8_t* b = source.data();

  // Run lengths into the packed store, and the number of low bytes.
  XValue2 runs;
  std::size_t lowCount = 0;
  std::uint8_t firstHigh = 0;
  bool seenHigh = false;
  for (std::size_t start = 0; start < n;) {
    const bool low = IsLow(b[start]);
    std::size_t end = start + 1;
    while (end < n && IsLow(b[end]) == low) ++end;
    const std::size_t length = end - start;
    if (length > kSeparatorMaxRun) return {};
    runs.SaveX(static_cast<std::int32_t>(length - 1));
    if (low) {
      lowCount += length;
    } else if (!seenHigh) {
      firstHigh = static_cast<std::uint8_t>(b[start] ^ 0x80);
      seenHigh = true;
    }
    start = end;
  }
  const Bytes block = runs.Content();

  // One spare byte at the end lets the split below write without a branch.
  Bytes out(9 + block.size() + n + 1);
  out[0] = IsLow(b[0]) ? 0x01 : 0x00;                                              // first-run flag
  WriteLE32(out.data() + 1, static_cast<std::uint32_t>(block.size()));             // X
  std::memcpy(out.data() + 5, block.data(), block.size());                         // run-length block
  WriteLE32(out.data() + 5 + block.size(), static_cast<std::uint32_t>(lowCount));  // N
  std::uint8_t* low = out.data() + 9 + block.size();                               // low stream
  std::uint8_t* high = low + lowCount;                                             // high stream, bit 7 cleared

  // Every byte is written to both streams and only the matching position
  // advances. A low write past the last low byte lands on high[0], and a high
  // write past the last high byte lands on the spare byte; high[0] is put right
  // afterwards.
  std::size_t li = 0;
  std::size_t hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = b[i];
    const std::size_t isLow = IsLow(v) ? 1 : 0;
    low[li] = v;
    high[hi] = static_cast<std::uint8_t>(v ^ 0x80);
    li += isLow;
    hi += 1 - isLow;
  }
  if (seenHigh) high[0] = firstHigh;
  out.pop_back();
  return out;
}

DecodeResult DecodeSeparator(ByteSpan payload) {
  if (payload.size() < 9) return DecodeResult::Bad("the payload is shorter than its flag and two 4-byte lengths");
  const bool firstLow = payload[0] != 0;                        // first-run flag
  const std::int32_t blockLength = ReadLE32Signed(payload, 1);  // X
  if (blockLength < 0) return DecodeResult::Bad("the run-length block length is negative");
  if (static_cast<std::size_t>(blockLength) > payload.size() - 9)
    return DecodeResult::Bad("the run-length block length " + std::to_string(blockLength) +
                             " reaches beyond the payload");
  const auto x = static_cast<std::size_t>(blockLength);
  const std::int32_t lowLength = ReadLE32Signed(payload, 5 + x);  // N
  if (lowLength < 0) return DecodeResult::Bad("the low-byte count is negative");
  if (static_cast<std::size_t>(lowLength) > payload.size() - 9 - x)
    return DecodeResult::Bad("the low-byte count " + std::to_string(lowLength) + " reaches beyond the payload");
  const auto lowCount = static_cast<std::size_t>(lowLength);
  const std::uint8_t* low = payload.data() + 9 + x;  // low stream
  const std::uint8_t* high = low + lowCount;         // high stream
  const std::size_t highCount = payload.size() - 9 - x - lowCount;

  XValue2 runs;
  runs.SetContent(payload.subspan(5, x));  // run-length block
  Bytes out(lowCount + highCount);
  std::uint8_t* dst = out.data();
  std::size_t li = 0;
  std::size_t hi = 0;
  bool lowRun = firstLow;
  DecodeResult result;
  while (li + hi < out.size()) {
    const std::size_t length = static_cast<std::size_t>(runs.LoadX()) + 1;
    if (lowRun) {
      if (length > lowCount - li) {
        result = DecodeResult::Bad("a low run is longer than the low bytes left");
        break;
      }
      std::memcpy(dst, low + li, length);
      li += length;
    } else {
      if (length > highCount - hi) {
        result = DecodeResult::Bad("a high run is longer than the high bytes left");
        break;
      }
      for (std::size_t i = 0; i < length; ++i) dst[i] = static_cast<std::uint8_t>(high[hi + i] | 0x80);
      hi += length;
    }
    dst += length;
    lowRun = !lowRun;
  }
  if (result.status == DecodeStatus::Ok) result.bytes = std::move(out);
  result.streamExhausted = runs.Exhausted();
  return result;
}

}  // namespace zelvo
