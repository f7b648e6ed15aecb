// ZLib method (type byte 50). Payload after the tag:
//   offset 0  4 bytes  uncompressed length n, 32-bit signed, little-endian, n >= 1
//   offset 4  m bytes  zlib stream from compress2 at level 9, 1 <= m <= n
#pragma once

#include <cstddef>

#include "core/ByteSink.h"
#include "core/CodecTypes.h"
#include "core/Progress.h"

namespace zelvo {

// The payload, or empty when compress2 fails (in practice: the stream would not
// fit in n bytes). Never refused for its size otherwise: n + 8 tagged bytes pass.
Bytes EncodeZlib(ByteSpan source);

// The same bytes, the source fed to the compressor in chunks so that `progress`
// hears of each one (done and total in source bytes). Returns empty, as for a
// failure, when `progress` asks to stop.
Bytes EncodeZlibInChunks(ByteSpan source, const ProgressFn& progress);

// The same payload written after `room` bytes of `out`, which starts empty and
// ends room + payload bytes long, or `room` bytes long for a failure or a stop.
// The room for n bytes is asked for once and cut to what the stream took.
void EncodeZlibInto(ByteSpan source, const ProgressFn& progress, std::size_t room, ByteSink& out);

// The n-byte output area. A stream that inflates short leaves zero bytes at the
// end. BadPayload for every status but Z_OK, for a payload of fewer than 5 bytes
// and a stored length of 0 or less; TooLarge for a stored length above
// SizeLimit(), before the area is provided.
DecodeResult DecodeZlib(ByteSpan payload);

// The same result, the stream fed to the decompressor in chunks so that
// `progress` hears of each one (done and total in payload bytes). When it asks to
// stop the result is BadPayload with the detail "cancelled".
DecodeResult DecodeZlibInChunks(ByteSpan payload, const ProgressFn& progress);

// The same, the n bytes written into `out` (which starts empty): each byte once,
// the zeros after a short stream included. Any result but Ok leaves `out`'s
// content unspecified.
DecodeResult DecodeZlibInto(ByteSpan payload, const ProgressFn& progress, ByteSink& out);

// The first at most `count` decoded bytes of a payload, inflating no further than
// they need; empty when the payload does not begin a stream.
Bytes DecodeZlibPrefix(ByteSpan payload, std::size_t count);

}  // namespace zelvo
