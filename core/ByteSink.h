// Storage that a codec writes its result into, owned by whoever asked for the
// result. A codec that knows (or can bound) its output's length asks the sink
// for that much room and writes every byte once, straight into it: into a
// `Bytes` (VectorSink) for the programs, into a Python `bytes` object for the
// Python module, so that a result is never made in one buffer and copied into
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CodecTypes.h"

namespace zelvo {

using MutableByteSpan = std::span<std::uint8_t>;

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Makes the storage exactly `n` bytes long and returns its start (which may
  // move). The first min(n, old length) bytes are kept; the bytes past them are
  // unspecified, never known to be zeros. Throws std::bad_alloc when the room
  // cannot be had; the content is then unspecified too.
  virtual std::uint8_t* Resize(std::size_t n) = 0;
  virtual std::uint8_t* Data() = 0;
  virtual std::size_t Size() const = 0;

  // Makes `bytes`, a result made elsewhere, the storage's content. The sink of
  // a `Bytes` takes the buffer itself; any other copies it.
  virtual void Take(Bytes&& bytes);

  MutableByteSpan Span() { return {Data(), Size()}; }
};

// A sink over a `Bytes` of its own. Its first room is reserved as LargeBytes
// reserves it (large pages for a large buffer); it grows to exactly the length
// asked for, and a shrink that leaves more than an eighth of the room spare
// gives the spare room back (one copy), so that a kept result does not hold up
// to twice its length.
class VectorSink final : public ByteSink {
 public:
  std::uint8_t* Resize(std::size_t n) override;
  std::uint8_t* Data() override { return bytes_.data(); }
  std::size_t Size() const override { return bytes_.size(); }
  void Take(Bytes&& bytes) override { bytes_ = std::move(bytes); }

  Bytes Release() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

// The part of another sink from `offset` on, as a sink of its own; the bytes
// in front stay the other sink's. A chain of steps writes a step's result
// where the steps after it find it in place.
class OffsetSink final : public ByteSink {
 public:
  OffsetSink(ByteSink& base, std::size_t offset) : base_(base), offset_(offset) {}
  std::uint8_t* Resize(std::size_t n) override { return base_.Resize(offset_ + n) + offset_; }
  std::uint8_t* Data() override { return base_.Data() + offset_; }
  std::size_t Size() const override { return base_.Size() > offset_ ? base_.Size() - offset_ : 0; }

 private:
  ByteSink& base_;
  std::size_t offset_;
};

// The Bytes form of a decoder that writes into a sink: `decode(sink)` returns
// a DecodeResult whose bytes are empty and whose data, when Ok, is the sink's.
template <class Decode>
DecodeResult DecodedBytes(Decode&& decode) {
  VectorSink sink;
  DecodeResult r = decode(static_cast<ByteSink&>(sink));
  if (r.status == DecodeStatus::Ok) r.bytes = sink.Release();
  return r;
}

// The Bytes form of an encoder that writes into a sink.
template <class Encode>
Bytes EncodedBytes(Encode&& encode) {
  VectorSink sink;
  encode(static_cast<ByteSink&>(sink));
  return sink.Release();
}

}  // namespace zelvo
