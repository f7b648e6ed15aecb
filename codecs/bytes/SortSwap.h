// Sort & Swap (type byte 04): every byte replaced by the rank of its value, the
// values ranked by falling frequency, ties to the smaller value (values that do not
// occur last, ascending).
//
// Payload for an input of n bytes (T[r] is the value of rank r):
//   offset 0      1 byte     K, index of the last stored table entry
//   offset 1      K + 1      table T[0] ... T[K]
//   offset K + 2  n bytes    the rank of every input byte, in input order
// K is 255 when T[255] != 255, else the largest r <= 254 with T[r] != r: the
// entries after K are the identity and are left out. When the whole order is the
// identity, K = 0 with the single entry 00.
//
// EncodeSortSwap never refuses (an empty input gives K = 0, 00 and no data).
// DecodeSortSwap returns BadPayload for an empty payload or one shorter than
// K + 2 bytes; every longer payload decodes, a rank beyond K standing for itself.
#pragma once

#include <array>

#include "core/CodecTypes.h"

namespace zelvo {

Bytes EncodeSortSwap(ByteSpan source);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeSortSwap(ByteSpan source, std::size_t room);
DecodeResult DecodeSortSwap(ByteSpan payload);

// The byte translation of both directions: dst[i] = table[src[i]] for i < n. dst
// may be src itself; otherwise the two regions do not overlap. Uses 256-bit
// vector lookups where the processor has them.
void TranslateBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                    const std::array<std::uint8_t, 256>& table);

}  // namespace zelvo
