// Variable Bit (type byte 46): a 3-bit class code per byte and, unless the byte
// repeats its predecessor, its offset within the class's value range.
//
//   class   0       1      2       3        4        5        6         7
//   values  repeat  0..7   8..15   16..31   32..47   48..63   64..127   128..255
//   bits    0       3      3       4        4        4        6         7
//
// Payload for an input of n bytes:
//   offset 0      4 bytes  n, 32-bit signed, little-endian
//   offset 4      4 bytes  C = ceil(3n / 8), length of the class stream, 32-bit signed
//   offset 8      C bytes  class stream: n class codes of 3 bits (BitIO order)
//   offset 8 + C  rest     offset stream: the offset of every byte of class 1 ... 7
//                          in its class's bits (BitIO order)
// The first byte never has class 0.
//
// EncodeVariableBit never refuses; the encode pipeline judges the size.
// DecodeVariableBit returns BadPayload for a payload of fewer than 8 bytes, n below
// 0, C below 0 or beyond the payload, and a first class code of 0 (no width to
// read). Streams that run out read as zeros and decoding goes on to n bytes, with
// streamExhausted set. n above SizeLimit() is TooLarge.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeVariableBit(ByteSpan source);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeVariableBit(ByteSpan source, std::size_t room);
DecodeResult DecodeVariableBit(ByteSpan payload);

}  // namespace zelvo
