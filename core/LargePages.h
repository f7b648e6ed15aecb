// Room for a large buffer, backed by large pages where the system offers them.
// A 16 MB buffer touched for the first time costs one page fault per 4 KiB page,
// about 4,000 of them, which takes longer than most codecs take over the bytes;
// with 2 MiB pages it is eight faults.
#pragma once

#include "core/CodecTypes.h"

namespace zelvo {

// Reserves room for `n` bytes in the empty `bytes` and, for a buffer of several
// megabytes on Linux, asks for large pages over the reserved room before any of it
// is touched. Elsewhere, or when the system says no, it is a plain reserve.
void ReserveLarge(Bytes& bytes, std::size_t n);

// Asks for large pages over the whole large pages inside [start, start + n)
// that nothing has touched yet, for room of several megabytes on Linux; a
// refusal, or any other system, changes nothing.
void AdviseLargePages(void* start, std::size_t n);

// The same over every small page that [start, start + n) touches, for room
// that is a mapping of its own (a large allocation's) and may still grow: a
// mapping advised in part is split in two, and the system then cannot move it
// whole to make it longer, so growing it would copy it.
void AdviseLargePagesAround(void* start, std::size_t n);

// `n` zero bytes in room reserved as above.
inline Bytes LargeBytes(std::size_t n) {
  Bytes bytes;
  ReserveLarge(bytes, n);
  bytes.resize(n);
  return bytes;
}

}  // namespace zelvo
