// Shuffle (type byte 02): every byte after the first replaced by its predecessor
// minus itself, modulo 256.
//
// Payload for an input b[0 ... n-1], n bytes:
//   offset 0  b[0]
//   offset i  (b[i-1] - b[i]) mod 256, for 1 <= i <= n-1
//
// EncodeShuffle never refuses (an empty input gives an empty payload). Every
// payload is valid: DecodeShuffle always returns Ok, an empty payload decoding to
// nothing.
#pragma once

#include "core/ByteSink.h"
#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeShuffle(ByteSpan source);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeShuffle(ByteSpan source, std::size_t room);
DecodeResult DecodeShuffle(ByteSpan payload);

// The same written straight into `out` (after `room` free bytes when encoding);
// the decoder's result then holds no bytes of its own.
void EncodeShuffleInto(ByteSpan source, std::size_t room, ByteSink& out);
DecodeResult DecodeShuffleInto(ByteSpan payload, ByteSink& out);

}  // namespace zelvo
