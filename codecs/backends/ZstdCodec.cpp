#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <new>
#include <string>

#include "codecs/backends/BackendCodecs.h"
#include "codecs/backends/StreamSteps.h"
#include "core/ByteIO.h"

namespace zelvo {

namespace {

using backends::kChunk;

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 22;

// The largest window the decoder accepts: 2^23 (the window of every level up
// to 19 over an input of unknown size), raised with the size limit to at most
// 2^27, zstd's own default bound. A frame whose content size is known never
// needs a window buffer past that size, so only frames without one can make
// the decoder hold a window beside the output.
int WindowLogMax(std::size_t limit) {
  int log = 23;
  while (log < 27 && (std::size_t{1} << log) < limit) ++log;
  return log;
}

using CompressContext = std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)>;
using DecompressContext = std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)>;

DecodeResult Damaged(std::size_t code) {
  return DecodeResult::BadPayload(std::string("the zstd frame is damaged: ") + ZSTD_getErrorName(code));
}


// The payload after `room` bytes of `out`; false for a refusal.
bool ZstdInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (level.level < kMinLevel || level.level > kMaxLevel) return false;
  CompressContext c(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!c) throw std::bad_alloc();
  // The content size goes into the frame header (the default flag, made
  // explicit); the checksum stays off, as the measured size counts it.
  if (ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, level.level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_contentSizeFlag, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 0)) ||
      ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c.get(), input.size())))
    return false;
  const std::size_t bound = ZSTD_compressBound(input.size());
  ZSTD_outBuffer o{out.Resize(room + bound) + room, bound, 0};
  std::size_t pos = 0;
  for (;;) {
    if (!Continue(progress, pos, input.size())) return false;
    const std::size_t take = std::min(kChunk, input.size() - pos);
    ZSTD_inBuffer in{input.data() + pos, take, 0};
    pos += take;
    const ZSTD_EndDirective mode = pos == input.size() ? ZSTD_e_end : ZSTD_e_continue;
    std::size_t left = 0;
    do {
      left = ZSTD_compressStream2(c.get(), &o, &in, mode);
      if (ZSTD_isError(left)) {
        if (ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        return false;
      }
      // The output holds the whole bound: filling it before the end is a failure.
      if (o.pos == o.size && !(mode == ZSTD_e_end && left == 0)) return false;
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
    if (mode == ZSTD_e_end) break;
  }
  out.Resize(room + o.pos);
  return true;
}

}  // namespace

Bytes EncodeZstd(ByteSpan input, BackendLevel level) { return EncodeZstd(input, level, {}); }

Bytes EncodeZstd(ByteSpan input, BackendLevel level, const ProgressFn& progress) {
  return EncodedBytes([&](ByteSink& out) { EncodeZstdInto(input, level, progress, 0, out); });
}

void EncodeZstdInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (!ZstdInto(input, level, progress, room, out)) out.Resize(room);
}

DecodeResult DecodeZstd(ByteSpan payload) { return DecodeZstd(payload, {}); }

DecodeResult DecodeZstd(ByteSpan payload, const ProgressFn& progress) {
  return DecodedBytes([&](ByteSink& out) { return DecodeZstdInto(payload, progress, out); });
}

DecodeResult DecodeZstdInto(ByteSpan payload, const ProgressFn& progress, ByteSink& sink) {
  if (payload.size() < 4 || ReadLE32(payload, 0) != ZSTD_MAGICNUMBER)
    return DecodeResult::BadPayload("the payload does not begin a zstd frame");
  const std::size_t limit = DecodeLimit();
  const unsigned long long stated = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (stated == ZSTD_CONTENTSIZE_ERROR)
    return DecodeResult::BadPayload("the zstd frame header is damaged or cut short");
  const bool known = stated != ZSTD_CONTENTSIZE_UNKNOWN;
  if (known && stated > limit)
    return DecodeResult::TooLarge("the zstd frame states " + std::to_string(stated) +
                                  " bytes of content, beyond the size limit");

  DecompressContext d(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!d) throw std::bad_alloc();
  const int windowLog = WindowLogMax(limit);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, windowLog)))
    return DecodeResult::BadPayload("zstd could not start");

  backends::GrowingOutput out(sink, limit, known ? static_cast<std::size_t>(stated) : 0);
  backends::PayloadFeeder feed(payload, progress);
  ZSTD_inBuffer in{feed.Data(), 0, 0};
  for (;;) {
    if (in.pos == in.size && !feed.Done()) {
      if (!feed.Feed()) return backends::Cancelled();
      in.size = feed.Fed();
    }
    ZSTD_outBuffer o{out.Free(), out.Room(), 0};
    const std::size_t inBefore = in.pos;
    const std::size_t ret = ZSTD_decompressStream(d.get(), &o, &in);
    if (ZSTD_isError(ret)) {
      switch (ZSTD_getErrorCode(ret)) {
        case ZSTD_error_memory_allocation:
          throw std::bad_alloc();
        case ZSTD_error_frameParameter_windowTooLarge:
          return DecodeResult::TooLarge("the zstd frame's window is larger than 2^" + std::to_string(windowLog) +
                                        " bytes");
        default:
          return Damaged(ret);
      }
    }
    out.Advance(o.pos);
    if (out.PastLimit()) return DecodeResult::TooLarge("the zstd frame decodes past the size limit");
    if (ret == 0) break;  // the frame is decoded and wholly flushed
    if (o.pos > 0 || in.pos > inBefore) continue;
    // Nothing moved: the decoder wants room, or input, or is stuck.
    if (o.size == 0) {
      out.Grow();
    } else if (in.pos < in.size) {
      return DecodeResult::BadPayload("the zstd frame cannot be decoded further");
    } else if (feed.Done()) {
      return DecodeResult::BadPayload("the zstd frame is cut short");
    }
  }
  if (in.pos < in.size || !feed.Done()) return DecodeResult::BadPayload("bytes follow the zstd frame");
  return out.Finish();
}

}  // namespace zelvo
