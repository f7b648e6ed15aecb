// How often each byte value occurs in a buffer: the count behind the statistics
// panes, `zelvo stats` and Sort & Swap's ranking.
#pragma once

#include <array>
#include <cstdint>

#include "core/CodecTypes.h"

namespace zelvo {

// The count of every byte value. Large buffers are counted in parts on several
// threads (at most one per processor, each part at least a few megabytes), the
// parts added at the end.
std::array<std::uint64_t, 256> CountByteValues(ByteSpan bytes);

// The same count on the calling thread only.
std::array<std::uint64_t, 256> CountByteValuesSerial(ByteSpan bytes);

}  // namespace zelvo
