// Byte statistics of one buffer, as the statistics panes and `zelvo stats` show
// them: how often each byte value occurs, the counts in descending order, the byte
// values ranked by count, and the highest, lowest and middle count.
#pragma once

#include <array>
#include <cstdint>

#include "core/CodecTypes.h"
#include "core/Progress.h"

namespace zelvo {

struct ContentStatistics {
  std::array<std::int32_t, 256> counts{};        // indexed by byte value
  std::array<std::int32_t, 256> sortedCounts{};  // the same counts, largest first
  std::array<std::uint8_t, 256> rankedValues{};  // entry r: the value with the (r+1)-th highest count
  std::int32_t highest = 0;                      // sortedCounts[0]
  std::int32_t lowest = 0;                       // sortedCounts[255]

  // Half-way between Lowest and Highest, the half truncated: counts 7 and 2 give 4.
  std::int32_t Middle() const { return lowest + (highest - lowest) / 2; }
};

// One pass over the content, then two 256 x 256 ranking passes whose cost does not
// depend on the content's size. Values with equal counts rank in ascending order,
// so sortedCounts[r] == counts[rankedValues[r]] for every r. An empty content gives
// all counts 0 and the values 0..255 in order.
ContentStatistics CountContentFrequency(ByteSpan content);
// The same, the content counted in parts, each reported to `progress`.
ContentStatistics CountContentFrequency(ByteSpan content, const ProgressFn& progress);

// The order-0 entropy of the counted content in bits per byte (0 to 8; 0 for an
// empty content): the least a code of single bytes could take per byte.
double OrderZeroEntropy(const ContentStatistics& stats);

}  // namespace zelvo
