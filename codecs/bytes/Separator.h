// Separator (type byte 52): low bytes (0 ... 127) and high bytes (128 ... 255) in
// two streams, and the lengths of their alternating runs in a packed value store.
//
// Payload for an input of n bytes:
//   offset 0          1 byte   first-run flag: 01 when the first run is low, else 00
//   offset 1          4 bytes  X, length of the run-length block, 32-bit signed, LE
//   offset 5          X bytes  run-length block: PackedValues content holding, for every
//                              run in input order, its length minus 1
//   offset 5 + X      4 bytes  N, number of low bytes, 32-bit signed, LE
//   offset 9 + X      N bytes  low stream: the low bytes, unchanged
//   offset 9 + X + N  rest     high stream: the high bytes with bit 7 cleared
//
// EncodeSeparator returns empty for an empty input and for one with a run longer
// than kSeparatorMaxRun, which the packed store cannot hold (the encode pipeline
// keeps such Sources away by their length).
// DecodeSeparator returns BadPayload for a payload shorter than 9 bytes, X or N
// below 0 or reaching beyond the payload, and run lengths that do not add up to
// the two streams. A run-length block that runs out reads as runs of 1 and sets
// streamExhausted. The output is never longer than the payload.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

// The longest run the packed store holds (the run length minus 1 is stored).
inline constexpr std::size_t kSeparatorMaxRun = 17'895'693;

Bytes EncodeSeparator(ByteSpan source);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeSeparator(ByteSpan source, std::size_t room);
DecodeResult DecodeSeparator(ByteSpan payload);

}  // namespace zelvo
