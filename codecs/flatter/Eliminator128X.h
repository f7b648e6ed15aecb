// Eliminator 128X (type byte 13): stretches of bytes below 128 are copied behind a
// length; each byte of 128 or more opens a group of eight input bytes whose top bits
// move into a flag byte.
//
// A length L is written as floor(L / 127) bytes 7F, then L mod 127.
// Payload: literal runs and groups alternating, beginning with a literal run.
//   literal run  length L, then L input bytes
//   group        flag byte (bit j set: g[j+1] is high; bit 7 is 0),
//   (9 bytes)    g[0] - 128, then g[1] ... g[7], each - 128 when flagged
// After a group comes a literal run (00 when the next group follows directly), unless
// the payload ends there. A high byte among the last seven input bytes that no group
// covers stays as it is in the final run.
//
// The encoder accepts every input and never refuses.
// The decoder returns BadPayload for a length, literal run or group that runs past
// the end of the payload; sums wrap modulo 256, and an empty payload decodes to
// nothing.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeEliminator128X(ByteSpan bytes);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeEliminator128X(ByteSpan bytes, std::size_t room);
DecodeResult DecodeEliminator128X(ByteSpan payload);

}  // namespace zelvo
