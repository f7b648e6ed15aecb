/*
 * Both directions ignore their input, so decoding rejects no payload, however malformed.
 */
#include "codecs/bytes/SlidingWindow.h"

namespace zelvo {

Bytes EncodeSlidingWindow(ByteSpan) { return {}; }

DecodeResult DecodeSlidingWindow(ByteSpan) { return DecodeResult::Ok({}); }

}  // namespace zelvo
