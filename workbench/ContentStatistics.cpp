#include "workbench/ContentStatistics.h"

#include <utility>

#include "core/ByteCounts.h"

namespace zelvo {

namespace {

std::array<std::int32_t, 256> CountBytes(ByteSpan content) {
  const std::array<std::uint64_t, 256> all = CountByteValues(content);
  std::array<std::int32_t, 256> counts{};
  for (std::size_t v = 0; v < 256; ++v) counts[v] = static_cast<std::int32_t>(all[v]);
  return counts;
}

// Selection sort, largest first; the first of equal entries found wins.
std::array<std::int32_t, 256> SortDescending(std::array<std::int32_t, 256> values) {
  for (std::size_t p = 0; p < 256; ++p) {
    std::size_t best = p;
    for (std::size_t q = p + 1; q < 256; ++q)
      if (values[q] > values[best]) best = q;
    std::swap(values[p], values[best]);
  }
  return values;
}

// 256 scans for the largest count not yet ranked, the lowest value winning ties.
std::array<std::uint8_t, 256> RankValues(const std::array<std::int32_t, 256>& counts) {
  std::array<std::uint8_t, 256> ranked{};
  std::array<bool, 256> used{};
  for (std::size_t r = 0; r < 256; ++r) {
    std::size_t best = 256;
    for (std::size_t v = 0; v < 256; ++v)
      if (!used[v] && (best == 256 || counts[v] > counts[best])) best = v;
    used[best] = true;
    ranked[r] = static_cast<std::uint8_t>(best);
  }
  return ranked;
}

}  // namespace

ContentStatistics CountContentFrequency(ByteSpan content) {
  ContentStatistics stats;
  stats.counts = CountBytes(content);
  stats.sortedCounts = SortDescending(stats.counts);
  stats.rankedValues = RankValues(stats.counts);
  stats.highest = stats.sortedCounts[0];
  stats.lowest = stats.sortedCounts[255];
  return stats;
}

}  // namespace zelvo
