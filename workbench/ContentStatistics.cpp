#include "workbench/ContentStatistics.h"

#include <algorithm>
#include <cmath>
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

ContentStatistics CountContentFrequency(ByteSpan content) { return CountContentFrequency(content, {}); }

ContentStatistics CountContentFrequency(ByteSpan content, const ProgressFn& progress) {
  ContentStatistics stats;
  if (!progress) {
    stats.counts = CountBytes(content);
  } else {
    // 4 MB at a time, each reported; the count goes on whatever the answer (it is
    // the figure of a buffer that is already there).
    constexpr std::size_t kStep = std::size_t{1} << 22;
    for (std::size_t at = 0; at < content.size(); at += kStep) {
      progress(at, content.size());
      const auto part = CountBytes(content.subspan(at, std::min(kStep, content.size() - at)));
      for (std::size_t v = 0; v < 256; ++v) stats.counts[v] += part[v];
    }
  }
  stats.sortedCounts = SortDescending(stats.counts);
  stats.rankedValues = RankValues(stats.counts);
  stats.highest = stats.sortedCounts[0];
  stats.lowest = stats.sortedCounts[255];
  return stats;
}

double OrderZeroEntropy(const ContentStatistics& stats) {
  std::int64_t total = 0;
  for (const std::int32_t c : stats.counts) total += c;
  if (total == 0) return 0;
  double bits = 0;
  for (const std::int32_t c : stats.counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / static_cast<double>(total);
    bits -= p * std::log2(p);
  }
  return bits < 0 ? 0 : bits;
}

}  // namespace zelvo
