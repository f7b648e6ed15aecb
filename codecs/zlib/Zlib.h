// ZLib method (type byte 50). Payload after the tag:
//   offset 0  4 bytes  uncompressed length n, 32-bit signed, little-endian, n >= 1
//   offset 4  m bytes  zlib stream from compress2 at level 9, 1 <= m <= n
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

// The payload, or empty when compress2 fails (in practice: the stream would not
// fit in n bytes). Never refused for its size otherwise: n + 8 tagged bytes pass.
Bytes EncodeZlib(ByteSpan source);

// The n-byte output area. A stream that inflates short leaves zero bytes at the
// end. BadPayload for every status but Z_OK, for a payload of fewer than 5 bytes,
// a stored length of 0 or less, and a stored length that the stream could not
// reach even at deflate's highest ratio (no encoder writes one, and providing the
// area would only fill memory with zeros).
DecodeResult DecodeZlib(ByteSpan payload);

}  // namespace zelvo
