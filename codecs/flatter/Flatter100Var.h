// Flatter 100 Var (type byte 0A): every byte is lowered into 0..99 by 0, 100 or 200,
// and a code of one or two bits per byte, written with BitIO, says by how much.
//
//   input      stored    code bits (in saving order)
//   0..99      v         0
//   100..155   v - 100   1, 0
//   156..199   v - 100   1
//   200..255   v - 200   1, 1
//
// Payload for n input bytes:
//   offset 0      4 bytes         n, 32-bit signed, little-endian
//   offset 4      n bytes         stored bytes
//   offset 4 + n  ceil(B / 8)     the B code bits, least significant bit first
//
// The encoder accepts every input and never refuses.
// The decoder returns BadPayload for a payload of fewer than 4 bytes and for a count
// n below 0 or above the payload length - 4. A code stream that runs out yields
// zero bits (stored bytes kept as they are) and sets streamExhausted. A stored byte
// above 99 whose code adds 100 wraps modulo 256, like all byte sums of the format.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeFlatter100Var(ByteSpan bytes);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeFlatter100Var(ByteSpan bytes, std::size_t room);
DecodeResult DecodeFlatter100Var(ByteSpan payload);

}  // namespace zelvo
