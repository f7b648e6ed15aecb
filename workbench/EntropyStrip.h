// The order-0 entropy of a buffer window by window, for the strip that shows
// where in a file its structure is: window k holds bytes [k * window,
// (k + 1) * window), the last one what is left (3,907 windows of 4 KiB for
// 16,000,000 bytes). Each value is the entropy of that window's byte counts in
// bits per byte, 0 to 8, as the statistics compute it for a whole buffer.
// The windows are counted in parts on threads (core/Parallel); the call
// touches no shared state.
#pragma once

#include <cstddef>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kEntropyWindow = 4096;

// One value per window; empty for an empty buffer or a window of 0.
std::vector<float> WindowEntropies(ByteSpan bytes, std::size_t window = kEntropyWindow);

// The window that holds `offset` and the offset where window `index` starts.
inline std::size_t WindowOf(std::size_t offset, std::size_t window = kEntropyWindow) { return offset / window; }
inline std::size_t WindowStart(std::size_t index, std::size_t window = kEntropyWindow) { return index * window; }

}  // namespace zelvo
