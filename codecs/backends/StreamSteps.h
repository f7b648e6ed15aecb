// What the three streaming decoders share: the output that grows in steps up
// to one byte past the size limit, and the payload handed over in chunks with a
// progress question before each. Internal to codecs/backends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/ByteSink.h"
#include "core/CodecTypes.h"
#include "core/Progress.h"

namespace zelvo::backends {

// Input handed to a library per call, and the first size of a decoder's output.
inline constexpr std::size_t kChunk = 64 * 1024;

// A decoder's output, in a sink that starts empty. Each Grow makes it 64 KiB,
// then twice as long, never longer than limit + 1 bytes: a decoder that fills
// limit + 1 bytes has shown that its stream is past the limit, and no stream
// makes the buffer longer than that however much it claims. A size the stream
// states is a place where growing pauses (the buffer then fits the content
// exactly), not a size reserved in advance: a header may lie.
class GrowingOutput {
 public:
  GrowingOutput(ByteSink& out, std::size_t limit, std::size_t statedSize)
      : out_(out), limit_(limit), stated_(statedSize) {}

  std::uint8_t* Free() { return out_.Data() + used_; }
  std::size_t Room() const { return out_.Size() - used_; }
  void Advance(std::size_t count) { used_ += count; }
  std::size_t Used() const { return used_; }
  bool PastLimit() const { return used_ > limit_; }

  // Makes room for more; false when the buffer already holds limit + 1 bytes.
  bool Grow() {
    const std::size_t now = out_.Size();
    if (now > limit_) return false;
    std::size_t next = now == 0 ? kChunk : now * 2;
    if (stated_ > now && stated_ < next) next = stated_;
    out_.Resize(std::min(next, limit_ + 1));
    return true;
  }

  // The sink cut to the decoded bytes (it gives back its spare room by its own
  // rule), and the decoder's Ok.
  DecodeResult Finish() {
    out_.Resize(used_);
    return DecodeResult::Ok({});
  }

 private:
  ByteSink& out_;
  std::size_t used_ = 0;
  std::size_t limit_;
  std::size_t stated_;
};

// The payload handed to a decoder a chunk at a time; `progress` hears before
// each chunk how much has been handed over.
class PayloadFeeder {
 public:
  PayloadFeeder(ByteSpan payload, const ProgressFn& progress) : payload_(payload), progress_(progress) {}

  // The whole payload has been handed over.
  bool Done() const { return fed_ == payload_.size(); }
  // How much of the payload is handed over so far (from its start).
  std::size_t Fed() const { return fed_; }
  const std::uint8_t* Data() const { return payload_.data(); }
  // Hands over one more chunk; false when `progress` asks to stop.
  bool Feed() {
    if (!Continue(progress_, fed_, payload_.size())) return false;
    fed_ += std::min(kChunk, payload_.size() - fed_);
    return true;
  }

 private:
  ByteSpan payload_;
  const ProgressFn& progress_;
  std::size_t fed_ = 0;
};

inline DecodeResult Cancelled() { return DecodeResult::BadPayload("cancelled"); }

}  // namespace zelvo::backends
