// Eliminator 128 Fix High (type byte 12): the highest bit of every byte moves into
// bit bytes, so no payload byte is 128 or more, and 7-bit input keeps its bytes.
//
// Payload for n input bytes b[0 ... n-1]:
//   offset 0  n bytes           stored bytes: b[i] & 127
//   offset n  c = ceil(n / 7)   bit bytes: bit j of byte k is bit 7 of b[7k + j]; bit 7
//                               and the bits beyond the input are 0
//
// The encoder accepts every input and never refuses.
// The decoder derives n = floor(7T / 8) from the payload length T and never fails:
// a stored byte with bit 7 already set keeps it, a length T = 8k + 1 decodes with
// its last byte ignored, and a payload of fewer than two bytes (n = 0) decodes to
// nothing.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeEliminator128FixHigh(ByteSpan bytes);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeEliminator128FixHigh(ByteSpan bytes, std::size_t room);
DecodeResult DecodeEliminator128FixHigh(ByteSpan payload);

}  // namespace zelvo
