#include "workbench/ContentStatistics.h"

#include <utility>

namespace zelvo {

namespace {

// Four histograms filled in turn, so that a run of one value does not make every
// increment wait for the previous one to reach the same counter.
std::array<std::int32_t, 256> CountBytes(ByteSpan content) {
  std::array<std::array<std::uint32_t, 256>, 4> part{};
  const std::uint8_t* p = content.data();
  const std::size_t n = content.size();
  std::size_t i = 0;
  for (; n - i >= 4; i += 4) {
    ++part[0][p[i]];
    ++part[1][p[i + 1]];
    ++part[2][p[i + 2]];
    ++part[3][p[i + 3]];
  }
  for (; i < n; ++i) ++part[0][p[i]];
  std::array<std::int32_t, 256> counts{};
  for (std::size_t v = 0; v < 256; ++v)
    counts[v] = static_cast<std::int32_t>(part[0][v] + part[1][v] + part[2][v] + part[3][v]);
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
