#include "codecs/flatter/modFlatterX.h"

#include <algorithm>

#include "codecs/flatter/FlatterBlocks.h"

namespace zelvo {

namespace {

unsigned ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x0D ? 200u : 128u; }

}  // namespace

Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag) {
  const unsigned x = ThresholdOf(tag);
  const std::size_t maxChunk = 256 - x;
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // High and low bytes alternating is the worst case: one length byte per two input
  // bytes; the vector copies need sixteen bytes of room beyond.
  Bytes payload(n + n / 2 + 1 + 16);
  std::uint8_t* out = payload.data();
  std::size_t o = 0;
  std::size_t p = 0;
  while (p < n) {
    const std::size_t runStart = flatter::CopyBelow(in, p, n, x, out, o);  // literal stretch
    const std::size_t runEnd = flatter::FindBelow(in, runStart, n, x);
    for (std::size_t c = runStart; c < runEnd;) {
      const std::size_t len = std::min(runEnd - c, maxChunk);
      out[o++] = static_cast<std::uint8_t>(x - 1 + len);                                      // length byte A + L
      flatter::CopyShifted(in + c, len, n - c, static_cast<std::uint8_t>(256 - x), out + o);  // data bytes - X
      o += len;
      c += len;
    }
    p = runEnd;
  }
  payload.resize(o);
  return payload;
}

DecodeResult DecodeFlatterX(ByteSpan payload, FormatType tag) {
  const unsigned x = ThresholdOf(tag);
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // Every payload byte gives at most one output byte, and the output never gets
  // ahead of the payload, so a vector store at o reaches no further than one at q.
  Bytes outBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  while (q < t) {
    q = flatter::CopyBelow(p, q, t, x, out, o);  // literal stretch
    if (q == t) break;
    const std::size_t len = p[q] - (x - 1);  // length byte A + L
    ++q;
    if (len > t - q) return DecodeResult::Bad("a chunk runs past the end of the payload");
    flatter::CopyShifted(p + q, len, t - q, static_cast<std::uint8_t>(x), out + o);  // data bytes + X
    o += len;
    q += len;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
