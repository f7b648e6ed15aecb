#include "codecs/zlib/Zlib.h"

#include <new>
#include <zlib.h>

#include "core/ByteIO.h"

namespace zelvo {

namespace {

// Deflate codes at most 258 bytes in a little over 2 bits, so a stream of m bytes
// inflates to at most about 1032 x m bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

}  // namespace

Bytes EncodeZlib(ByteSpan source) {
  const uLong n = static_cast<uLong>(source.size());
  Bytes out(4 + source.size());
  uLongf destLen = n;
  const int status = compress2(out.data() + 4, &destLen, source.data(), n, 9);
  if (status != Z_OK) return {};
  WriteLE32(out.data(), static_cast<std::uint32_t>(n));
  out.resize(4 + destLen);
  return out;
}

DecodeResult DecodeZlib(ByteSpan payload) {
  if (payload.size() < 5) return DecodeResult::Bad("the buffer is too short for a stored length and a stream");
  const std::int32_t n = ReadLE32Signed(payload, 0);
  if (n <= 0) return DecodeResult::Bad("the stored length is not positive");
  const ByteSpan stream = payload.subspan(4);
  if (static_cast<std::uint64_t>(n) > kMaxInflateRatio * stream.size() + kMaxInflateRatio)
    return DecodeResult::Bad("the stored length is larger than the stream can hold");
  Bytes out;
  try {
    out.assign(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return DecodeResult::TooBig("no memory for the stored length");
  }
  uLongf destLen = static_cast<uLongf>(n);
  const int status = uncompress(out.data(), &destLen, stream.data(), static_cast<uLong>(stream.size()));
  if (status != Z_OK) return DecodeResult::Bad("zlib could not inflate the stream");
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
