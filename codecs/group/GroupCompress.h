// Group compression, type bytes 40 (Compress 64), 41 (Compress 100), 42 (X100
// Hybrid, encoder only) and 43 (Compress 128). A group is a run of at least
// M = 4B input bytes whose largest and smallest values differ by at most C; its
// bytes less a base are packed by the tag's sub-codec, everything else is copied.
//
//   type  sub-codec            unit B  bytes per block  span C  M
//   40    Compress64           4       3                63      16
//   41    Compress100          6       5                99      24
//   42    EncodeX100Hybrid   6       variable         99      24
//   43    Compress128          8       7                127     32
//
// Payload (after the tag; offsets from 0):
//   0   4  control stream length (32-bit signed, least significant byte first)
//   4   4  packed stream length
//   8   4  literal stream length
//   12     control stream: stored numbers alternating literal count L and group
//          code G, beginning with a count: L1 G1 L2 G2 ... Lk Gk, then one final
//          count only when bytes follow the last group (no group: the count of
//          the whole input). G = 2h for a group of h bytes with base 0, 2h + 1
//          when the base byte is stored (base 0 exactly when the group's largest
//          value is below C).
//   ...    packed stream: per group, the base byte when G is odd, then the packed
//          values of its first h - (h mod B) bytes less the base
//   ...    literal stream: the bytes outside groups, in order, unchanged
//   ...    remainder stream, to the end: per group its last h mod B bytes,
//          unchanged (not reduced by the base)
// No decoded length and no checksum is stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/CodecTypes.h"
#include "core/StoredNumber.h"

namespace zelvo {

// The longest groups written, the longest whose code is still a stored number:
// 2h for a group with base 0, 2h + 1 for one with its base byte stored. Only a
// run whose code has no stored form is cut, into consecutive groups of at most
// this length with a literal count 0 between them.
inline constexpr std::size_t kMaxGroupLength = kStoredNumberMax / 2;               // 8,421,375
inline constexpr std::size_t kMaxBasedGroupLength = (kStoredNumberMax - 1) / 2;  // 8,421,374

// The group payload of `source` for the tag (type byte 40, 41, 42 or 43), without
// the tag. Returns empty when the payload would be longer than the source (a
// payload exactly as long is returned), when a literal count would exceed
// kStoredNumberMax, or when the tag is not a group method.
Bytes EncodeGroup(ByteSpan source, FormatType tag);
// The same payload after `room` free bytes (see kTagRoom).
Bytes EncodeGroup(ByteSpan source, FormatType tag, std::size_t room);

// The same payload whatever its length: empty only for a tag that is not a group
// method or a literal count beyond kStoredNumberMax.
Bytes GroupPayload(ByteSpan source, FormatType tag);

// The bytes of a group payload (type byte 40, 41 or 43). BadPayload when the
// payload is shorter than its header, a stream length is negative or does not fit
// the payload, the control stream is empty or ends inside a stored number, a
// count or code needs more literal, packed or remainder bytes than are left, a
// base-100 block holds 10^12 or more, or the tag has no decoder (42). TooLarge
// when the decoded length would pass SizeLimit(). Streams are not required
// to be used up.
DecodeResult DecodeGroup(ByteSpan payload, FormatType tag);

}  // namespace zelvo
