// Sliding Window (type byte 45): a slot without a working codec in this version.
// Both operations return an empty result and change nothing; the decoder's empty
// result is Ok, so automatic decoding that reaches this tag ends with an empty Target.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeSlidingWindow(ByteSpan source);
DecodeResult DecodeSlidingWindow(ByteSpan payload);

}  // namespace zelvo
