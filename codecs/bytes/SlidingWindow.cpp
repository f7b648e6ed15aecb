#include "codecs/bytes/modSlidingWindow.h"

namespace zelvo {

Bytes CompressSlidingWindow(ByteSpan) { return {}; }

DecodeResult DeCompressSlidingWindow(ByteSpan) { return DecodeResult::Ok({}); }

}  // namespace zelvo
