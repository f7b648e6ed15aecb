// Flatter X: Flatter 128 Var (type byte 0C, X = 128) and Flatter 200 Var (type byte
// 0D, X = 200). The tag's type byte chooses X; A = X - 1.
//
// Payload: a sequence of items.
//   literal  v <= A                       the input byte v
//   chunk    length byte F = A + L > A    then L data bytes (1 <= L <= 256 - X), each
//                                         the input byte lowered by X
// A run of high bytes (>= X) becomes chunks of the maximum length 256 - X, the last
// one holding the rest. Only length bytes are >= X.
//
// The encoder accepts every input and never refuses; input without high bytes
// comes back unchanged.
// The decoder returns BadPayload for a chunk that runs past the end of the payload;
// an empty payload decodes to nothing.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag, std::size_t room);
DecodeResult DecodeFlatterX(ByteSpan payload, FormatType tag);

}  // namespace zelvo
