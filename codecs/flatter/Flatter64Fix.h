// 8-to-6 packing: Flatter 64 Fix (type byte 08, group size g = 4) and Eliminator 64
// Fix (type byte 10, g = 3). The tag's type byte chooses g: 10 gives 3, any other 4.
//
// Payload for n input bytes b[0 ... n-1]:
//   offset 0  n bytes           high part: b[i] >> 2 (0..63)
//   offset n  c = ceil(n / g)   packed part: byte k = sum over j < g of (b[k*g + j] & 3) << 2j;
//                               the last byte of a partial group has its unused bits 0
// With g = 3 every payload byte is below 64.
//
// The encoder accepts every input and never refuses.
// The decoder derives n from the payload length T: c = ceil(T / (g + 1)), n = T - c.
// It never fails: high-part bytes above 63 lose their top two bits, a length with
// T mod (g + 1) = 1 decodes with its last byte ignored, and a payload of fewer than
// two bytes (n = 0) decodes to nothing.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeFlatter64Fix(ByteSpan bytes, FormatType tag);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeFlatter64Fix(ByteSpan bytes, FormatType tag, std::size_t room);
DecodeResult DecodeFlatter64Fix(ByteSpan payload, FormatType tag);

}  // namespace zelvo
