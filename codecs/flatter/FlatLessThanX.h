// Flat less than X: Flatter 128 Fix (type byte 0B: X = 128, K = 7) and Eliminator
// 200 Fix (type byte 14: X = 192, K = 3). The tag's type byte chooses X and K.
//
// Payload: a sequence of items.
//   literal  v < X                       the input byte v
//   group    flag F = X + m (m < 2^K)    opened by a high input byte h >= X
//            h - X                       the opening byte
//            up to K further bytes       the next input bytes, taken by position: bit i
//                                        of m set means the (i+1)-th is high, stored - X
// A group holds K further bytes unless the input ends first. Only flags are >= X, so
// with Eliminator 200 Fix every payload byte is below 200.
//
// The encoder accepts every input and never refuses; input without high bytes
// comes back unchanged.
// The decoder never fails: sums wrap modulo 256, a flag byte as the last payload
// byte appends nothing, and an empty payload decodes to nothing.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag, std::size_t room);
DecodeResult DecodeFlatLessThanX(ByteSpan payload, FormatType tag);

}  // namespace zelvo
