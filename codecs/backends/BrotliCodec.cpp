#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codecs/backends/BackendCodecs.h"
#include "codecs/backends/StreamSteps.h"

namespace zelvo {

namespace {

constexpr int kMaxQuality = 11;

using EncoderState = std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)>;
using DecoderState = std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)>;

bool IsAllocationFailure(BrotliDecoderErrorCode code) {
  return code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES && code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
}

// The payload after `room` bytes of `out`; false for a refusal. The output
// grows to twice its length when a piece does not fit, and is cut to its
// length at the end.
bool BrotliInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (level.level < 0 || level.level > kMaxQuality) return false;
  if (!Continue(progress, 0, input.size())) return false;
  EncoderState b(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
  if (!b) throw std::bad_alloc();
  if (!BrotliEncoderSetParameter(b.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(level.level)) ||
      !BrotliEncoderSetParameter(b.get(), BROTLI_PARAM_LGWIN, BROTLI_DEFAULT_WINDOW) ||
      // The whole length, as the encoder would take it from a first call given
      // all of the input: its choice of match finder depends on it.
      !BrotliEncoderSetParameter(b.get(), BROTLI_PARAM_SIZE_HINT,
                                 static_cast<std::uint32_t>(std::min<std::size_t>(input.size(), 1u << 30))))
    return false;
  std::size_t used = room;
  out.Resize(room);
  // From quality 2 the input is handed over 64 KiB at a time, a progress
  // question before each piece: the encoder works a block at a time whichever
  // way its input comes, so the stream is the same, and a stop is heard within
  // a block's work rather than at the end of the whole input. Qualities 0 and
  // 1 compress what each call brings (pieces would change the stream) and are
  // fast enough to take it whole.
  const std::size_t piece = level.level >= 2 ? backends::kChunk : std::max<std::size_t>(input.size(), 1);
  std::size_t fed = 0;
  std::size_t availIn = 0;
  const std::uint8_t* nextIn = input.data();
  while (!BrotliEncoderIsFinished(b.get())) {
    if (availIn == 0 && fed < input.size()) {
      if (fed > 0 && !Continue(progress, fed, input.size())) return false;
      availIn = std::min(piece, input.size() - fed);
      fed += availIn;
    }
    const BrotliEncoderOperation op = fed == input.size() ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    std::size_t availOut = 0;
    if (!BrotliEncoderCompressStream(b.get(), op, &availIn, &nextIn, &availOut, nullptr, nullptr)) return false;
    while (BrotliEncoderHasMoreOutput(b.get())) {
      std::size_t produced = 0;  // 0: all there is
      const std::uint8_t* piece = BrotliEncoderTakeOutput(b.get(), &produced);
      if (out.Size() - used < produced) out.Resize(std::max(2 * out.Size(), used + produced));
      std::memcpy(out.Data() + used, piece, produced);
      used += produced;
    }
  }
  out.Resize(used);
  return true;
}

}  // namespace

Bytes EncodeBrotli(ByteSpan input, BackendLevel level) { return EncodeBrotli(input, level, {}); }

Bytes EncodeBrotli(ByteSpan input, BackendLevel level, const ProgressFn& progress) {
  return EncodedBytes([&](ByteSink& out) { EncodeBrotliInto(input, level, progress, 0, out); });
}

void EncodeBrotliInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (!BrotliInto(input, level, progress, room, out)) out.Resize(room);
}

DecodeResult DecodeBrotli(ByteSpan payload) { return DecodeBrotli(payload, {}); }

DecodeResult DecodeBrotli(ByteSpan payload, const ProgressFn& progress) {
  return DecodedBytes([&](ByteSink& out) { return DecodeBrotliInto(payload, progress, out); });
}

DecodeResult DecodeBrotliInto(ByteSpan payload, const ProgressFn& progress, ByteSink& sink) {
  DecoderState d(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!d) throw std::bad_alloc();
  // The large-window extension stays off: a stream's window is at most 2^24.
  if (!BrotliDecoderSetParameter(d.get(), BROTLI_DECODER_PARAM_LARGE_WINDOW, 0))
    return DecodeResult::BadPayload("brotli could not start");

  backends::GrowingOutput out(sink, DecodeLimit(), 0);
  backends::PayloadFeeder feed(payload, progress);
  const std::uint8_t* nextIn = feed.Data();
  std::size_t availIn = 0;
  for (;;) {
    if (availIn == 0 && !feed.Done()) {
      if (!feed.Feed()) return backends::Cancelled();
      availIn = feed.Fed() - static_cast<std::size_t>(nextIn - feed.Data());
    }
    std::uint8_t* nextOut = out.Free();
    const std::size_t room = out.Room();
    std::size_t availOut = room;
    const std::size_t inBefore = availIn;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(d.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
    out.Advance(room - availOut);
    if (out.PastLimit()) return DecodeResult::TooLarge("the brotli stream decodes past the size limit");
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (availIn > 0 || !feed.Done()) return DecodeResult::BadPayload("bytes follow the brotli stream");
        return out.Finish();
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (availIn == 0 && feed.Done()) return DecodeResult::BadPayload("the brotli stream is cut short");
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Room is made only once the decoder has filled what it had, so that
        // the buffer grows no faster than the output.
        if ((availOut == 0 || (availOut == room && availIn == inBefore)) && !out.Grow())
          return DecodeResult::BadPayload("the brotli stream cannot be decoded further");
        break;
      case BROTLI_DECODER_RESULT_ERROR: {
        const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(d.get());
        if (IsAllocationFailure(code)) throw std::bad_alloc();
        return DecodeResult::BadPayload(std::string("the brotli stream is damaged (") + BrotliDecoderErrorString(code) +
                                        ")");
      }
    }
  }
}

}  // namespace zelvo
