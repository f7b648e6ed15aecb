#include <lzma.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "codecs/backends/BackendCodecs.h"
#include "codecs/backends/StreamSteps.h"

namespace zelvo {

namespace {

using backends::kChunk;

constexpr int kMaxPreset = 9;

// Input handed to the encoder per call: liblzma's slowest presets take about a
// tenth of a second for 64 KiB on a busy machine, and a stop is asked before
// each piece; the stream is the same however the input is cut.
constexpr std::size_t kEncodeChunk = 8 * 1024;

// Ends the stream on every way out of a coder.
class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&s); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  lzma_stream s = LZMA_STREAM_INIT;
};

// What the decoder may use for its dictionary and state: what preset 9 needs
// (its 64 MiB dictionary), or the size limit when that is more, since a
// dictionary longer than the output it can make is never needed.
std::uint64_t DecoderMemoryLimit(std::size_t limit) {
  return std::max<std::uint64_t>(lzma_easy_decoder_memusage(kMaxPreset), limit);
}

// The uncompressed size the stream's index states, or nothing when the
// payload does not end in a readable footer and index (the decoder then
// says what is wrong).
std::optional<std::uint64_t> StatedSize(ByteSpan payload) {
  if (payload.size() < 2 * LZMA_STREAM_HEADER_SIZE) return std::nullopt;
  lzma_stream_flags footer;
  if (lzma_stream_footer_decode(&footer, payload.data() + payload.size() - LZMA_STREAM_HEADER_SIZE) != LZMA_OK)
    return std::nullopt;
  const std::size_t indexEnd = payload.size() - LZMA_STREAM_HEADER_SIZE;
  if (footer.backward_size > indexEnd - LZMA_STREAM_HEADER_SIZE) return std::nullopt;
  lzma_index* index = nullptr;
  std::uint64_t indexMemory = std::uint64_t{1} << 20;
  std::size_t pos = indexEnd - footer.backward_size;
  if (lzma_index_buffer_decode(&index, &indexMemory, nullptr, payload.data(), &pos, indexEnd) != LZMA_OK)
    return std::nullopt;
  const std::uint64_t size = lzma_index_uncompressed_size(index);
  lzma_index_end(index, nullptr);
  return size;
}

// The payload after `room` bytes of `out`; false for a refusal.
bool XzInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (level.level < 0 || level.level > kMaxPreset) return false;
  const std::uint32_t preset = static_cast<std::uint32_t>(level.level) | (level.extreme ? LZMA_PRESET_EXTREME : 0);
  LzmaStream coder;
  const lzma_ret started = lzma_easy_encoder(&coder.s, preset, static_cast<lzma_check>(kXzCheckId));
  if (started == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (started != LZMA_OK) return false;
  // The bound is the single-call encoder's; on incompressible input the stream
  // encoder's output can pass it, and the room then grows by an eighth.
  std::size_t length = room + lzma_stream_buffer_bound(input.size());
  coder.s.next_out = out.Resize(length) + room;
  coder.s.avail_out = length - room;
  std::size_t pos = 0;
  lzma_ret status = LZMA_OK;
  while (status != LZMA_STREAM_END) {
    if (coder.s.avail_out == 0) {
      const std::size_t used = length;
      length += length / 8 + kChunk;
      coder.s.next_out = out.Resize(length) + used;
      coder.s.avail_out = length - used;
    }
    if (coder.s.avail_in == 0 && pos < input.size()) {
      if (!Continue(progress, pos, input.size())) return false;
      const std::size_t take = std::min(kEncodeChunk, input.size() - pos);
      coder.s.next_in = input.data() + pos;
      coder.s.avail_in = take;
      pos += take;
    }
    status = lzma_code(&coder.s, pos == input.size() ? LZMA_FINISH : LZMA_RUN);
    if (status == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (status != LZMA_OK && status != LZMA_STREAM_END && !(status == LZMA_BUF_ERROR && coder.s.avail_out == 0))
      return false;
  }
  out.Resize(length - coder.s.avail_out);
  return true;
}

}  // namespace

static_assert(kXzCheckId == LZMA_CHECK_CRC32);

Bytes EncodeXz(ByteSpan input, BackendLevel level) { return EncodeXz(input, level, {}); }

Bytes EncodeXz(ByteSpan input, BackendLevel level, const ProgressFn& progress) {
  return EncodedBytes([&](ByteSink& out) { EncodeXzInto(input, level, progress, 0, out); });
}

void EncodeXzInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out) {
  if (!XzInto(input, level, progress, room, out)) out.Resize(room);
}

DecodeResult DecodeXz(ByteSpan payload) { return DecodeXz(payload, {}); }

DecodeResult DecodeXz(ByteSpan payload, const ProgressFn& progress) {
  return DecodedBytes([&](ByteSink& out) { return DecodeXzInto(payload, progress, out); });
}

DecodeResult DecodeXzInto(ByteSpan payload, const ProgressFn& progress, ByteSink& sink) {
  const std::size_t limit = DecodeLimit();
  const std::optional<std::uint64_t> stated = StatedSize(payload);
  if (stated && *stated > limit)
    return DecodeResult::TooLarge("the xz stream states " + std::to_string(*stated) +
                                  " bytes of content, beyond the size limit");
  LzmaStream coder;
  const std::uint64_t memoryLimit = DecoderMemoryLimit(limit);
  // One stream, not concatenated ones: what follows its end is left unread.
  const lzma_ret started = lzma_stream_decoder(&coder.s, memoryLimit, 0);
  if (started == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (started != LZMA_OK) return DecodeResult::BadPayload("liblzma could not start");

  backends::GrowingOutput out(sink, limit, stated ? static_cast<std::size_t>(*stated) : 0);
  backends::PayloadFeeder feed(payload, progress);
  coder.s.next_in = feed.Data();
  for (;;) {
    if (coder.s.avail_in == 0 && !feed.Done()) {
      if (!feed.Feed()) return backends::Cancelled();
      coder.s.avail_in = feed.Fed() - coder.s.total_in;
    }
    coder.s.next_out = out.Free();
    coder.s.avail_out = out.Room();
    const std::size_t room = out.Room();
    const std::uint64_t inBefore = coder.s.total_in;
    const lzma_ret status = lzma_code(&coder.s, feed.Done() ? LZMA_FINISH : LZMA_RUN);
    out.Advance(room - coder.s.avail_out);
    if (out.PastLimit()) return DecodeResult::TooLarge("the xz stream decodes past the size limit");
    switch (status) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:
        break;
      case LZMA_STREAM_END:
        if (coder.s.avail_in > 0 || !feed.Done()) return DecodeResult::BadPayload("bytes follow the xz stream");
        return out.Finish();
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      case LZMA_MEMLIMIT_ERROR:
        return DecodeResult::TooLarge("the xz stream needs " + std::to_string(lzma_memusage(&coder.s)) +
                                      " bytes of decoder memory, more than the " + std::to_string(memoryLimit) +
                                      " allowed");
      case LZMA_FORMAT_ERROR:
        return DecodeResult::BadPayload("the payload does not begin an xz stream");
      case LZMA_OPTIONS_ERROR:
        return DecodeResult::BadPayload("the xz stream asks for options liblzma does not support");
      default:
        return DecodeResult::BadPayload("the xz stream is damaged");
    }
    if (coder.s.avail_out < room || coder.s.total_in > inBefore) continue;
    // Nothing moved: the decoder wants room, or input, or is stuck.
    if (room == 0) {
      out.Grow();
    } else if (coder.s.avail_in > 0) {
      return DecodeResult::BadPayload("the xz stream cannot be decoded further");
    } else if (feed.Done()) {
      return DecodeResult::BadPayload("the xz stream is cut short");
    }
  }
}

}  // namespace zelvo
