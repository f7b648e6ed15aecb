// RLE (type byte 01): literal stretches and runs of at least four equal bytes.
//
// Payload:
//   offset 0      4 bytes  N, length of the count stream, 32-bit signed, little-endian
//   offset 4      N bytes  count stream: stored numbers, alternating literal count L
//                          (L >= 0, first) and run length R (R >= 4)
//   offset 4 + N  rest     data stream: the L literal bytes of each stretch, and one
//                          byte per run
// The count stream ends after a run length when the input ends in a run, and after
// a literal count of at least 1 otherwise.
//
// EncodeRle returns empty when the payload would be longer than its input
// (every input of 1 to 6 bytes), and when a literal stretch is longer than
// kStoredNumberMax. A run longer than kStoredNumberMax is written as several runs
// separated by literal counts 0; it reads back as one run.
//
// DecodeRle returns BadPayload for a payload of fewer than 4 bytes, N below 0
// or beyond the payload, a count running past the end of the count stream, a
// literal count or run reaching beyond the data stream, and a count stream that
// does not end exactly at N (also N = 0). It returns TooLarge when the counts add
// up to more than SizeLimit() bytes, before anything is allocated. Data bytes
// after the last one used are ignored.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeRle(ByteSpan source);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeRle(ByteSpan source, std::size_t room);
DecodeResult DecodeRle(ByteSpan payload);

}  // namespace zelvo
