#include "codecs/zlib/Zlib.h"

#include <algorithm>
#include <zlib.h>

#include "core/ByteIO.h"

namespace zelvo {

namespace {

// Input handed to zlib per call: small enough that a cancel is seen within a
// fraction of a second at level 9, large enough that the calls cost nothing.
constexpr std::size_t kChunk = std::size_t{1} << 18;

// compress2's own settings: level 9, a 32 KB window, memory level 8, default strategy.
constexpr int kLevel = 9;
constexpr int kMemLevel = 8;

}  // namespace

Bytes EncodeZlib(ByteSpan source) { return EncodeZlibInChunks(source, {}); }

Bytes EncodeZlibInChunks(ByteSpan source, const ProgressFn& progress) {
  return EncodedBytes([&](ByteSink& out) { EncodeZlibInto(source, progress, 0, out); });
}

void EncodeZlibInto(ByteSpan source, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  // The output area is n bytes, as for compress2 with destLen n: a stream that
  // does not fit is a failure.
  std::uint8_t* area = out.Resize(room + 4 + source.size()) + room;
  z_stream zs{};
  if (deflateInit2(&zs, kLevel, Z_DEFLATED, MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    out.Resize(room);
    return;
  }
  zs.next_out = area + 4;
  zs.avail_out = static_cast<uInt>(source.size());
  std::size_t fed = 0;
  int status = Z_OK;
  for (;;) {
    if (zs.avail_in == 0 && fed < source.size()) {
      if (!Continue(progress, fed, source.size())) break;
      const std::size_t take = std::min(kChunk, source.size() - fed);
      zs.next_in = const_cast<Bytef*>(source.data() + fed);
      zs.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    const int flush = fed == source.size() ? Z_FINISH : Z_NO_FLUSH;
    status = deflate(&zs, flush);
    if (status == Z_STREAM_END || status == Z_STREAM_ERROR || status == Z_BUF_ERROR) break;
    // No room left while input or the end of the stream is still pending: it does not fit.
    if (zs.avail_out == 0) {
      status = Z_BUF_ERROR;
      break;
    }
  }
  const uLong written = zs.total_out;
  deflateEnd(&zs);
  if (status != Z_STREAM_END) {
    out.Resize(room);
    return;
  }
  WriteLE32(area, static_cast<std::uint32_t>(source.size()));
  out.Resize(room + 4 + written);
}

DecodeResult DecodeZlib(ByteSpan payload) { return DecodeZlibInChunks(payload, {}); }

DecodeResult DecodeZlibInChunks(ByteSpan payload, const ProgressFn& progress) {
  return DecodedBytes([&](ByteSink& out) { return DecodeZlibInto(payload, progress, out); });
}

DecodeResult DecodeZlibInto(ByteSpan payload, const ProgressFn& progress, ByteSink& sink) {
  if (payload.size() < 5) return DecodeResult::BadPayload("the buffer is too short for a stored length and a stream");
  const std::int32_t n = ReadLE32Signed(payload, 0);
  if (n <= 0) return DecodeResult::BadPayload("the stored length is not positive");
  const ByteSpan stream = payload.subspan(4);
  // Every stored length up to the limit gets its area: a stream that inflates to
  // fewer bytes leaves zeros at the end, as the format defines.
  if (static_cast<std::size_t>(n) > DecodeLimit())
    return DecodeResult::TooLarge("the stored length " + std::to_string(n) + " is beyond the size limit");
  std::uint8_t* out = sink.Resize(static_cast<std::size_t>(n));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return DecodeResult::BadPayload("zlib could not inflate the stream");
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(n);
  std::size_t fed = 0;
  bool cancelled = false;
  int status = Z_OK;
  // As uncompress: inflate until the stream ends; running out of input or of
  // output room before that, or any error, refuses the payload.
  while (status == Z_OK) {
    if (zs.avail_in == 0 && fed < stream.size()) {
      if (!Continue(progress, fed, stream.size())) {
        cancelled = true;
        break;
      }
      const std::size_t take = std::min(kChunk, stream.size() - fed);
      zs.next_in = const_cast<Bytef*>(stream.data() + fed);
      zs.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    status = inflate(&zs, Z_NO_FLUSH);
  }
  const std::size_t written = zs.total_out;
  inflateEnd(&zs);
  if (cancelled) return DecodeResult::BadPayload("cancelled");
  if (status != Z_STREAM_END) return DecodeResult::BadPayload("zlib could not inflate the stream");
  std::fill(out + written, out + n, std::uint8_t{0});
  return DecodeResult::Ok({});
}

Bytes DecodeZlibPrefix(ByteSpan payload, std::size_t count) {
  if (payload.size() < 5 || count == 0) return {};
  const ByteSpan stream = payload.subspan(4);
  Bytes out(count);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return {};
  zs.next_in = const_cast<Bytef*>(stream.data());
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(stream.size(), 0x7FFFFFFF));
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(count);
  int status = Z_OK;
  while (status == Z_OK && zs.avail_out > 0) status = inflate(&zs, Z_NO_FLUSH);
  const std::size_t got = count - zs.avail_out;
  inflateEnd(&zs);
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return {};
  out.resize(got);
  return out;
}

}  // namespace zelvo
