#include "workbench/EntropyStrip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/Parallel.h"

namespace zelvo {

namespace {

// Windows per part: a part is a few hundred kilobytes at the default window,
// enough to outweigh a thread's start.
constexpr std::size_t kMinWindowsPerPart = 64;
constexpr std::size_t kMaxParts = 4;

std::size_t WindowsOf(std::size_t length, std::size_t window) { return length == 0 ? 0 : (length - 1) / window + 1; }

// offset * to / from without overflow for any pair of lengths below 2^32
// (the size limit keeps buffers below 2^31).
std::size_t Scaled(std::size_t offset, std::size_t to, std::size_t from) {
  return offset / from * to + offset % from * to / from;
}

}  // namespace

std::vector<WindowChange> WindowChanges(const std::vector<float>& sourceValues, std::size_t sourceLength,
                                        const std::vector<float>& targetValues, std::size_t targetLength,
                                        std::size_t window) {
  if (window == 0 || sourceLength == 0 || targetLength == 0 || sourceValues.size() != WindowsOf(sourceLength, window) ||
      targetValues.size() != WindowsOf(targetLength, window))
    return {};
  std::vector<WindowChange> changes(targetValues.size());
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const std::size_t a = k * window, b = std::min(targetLength, a + window);
    WindowChange& change = changes[k];
    change.sourceFrom = std::min(Scaled(a, sourceLength, targetLength), sourceLength - 1);
    change.sourceTo = std::max(Scaled(b, sourceLength, targetLength), change.sourceFrom + 1);
    double bits = 0;
    for (std::size_t j = change.sourceFrom / window; j * window < change.sourceTo; ++j) {
      const std::size_t from = std::max(change.sourceFrom, j * window);
      const std::size_t to = std::min(change.sourceTo, (j + 1) * window);
      bits += static_cast<double>(sourceValues[j]) * static_cast<double>(to - from);
    }
    const auto sourceBytes = static_cast<double>(change.sourceTo - change.sourceFrom);
    change.source = bits / sourceBytes;
    change.target = targetValues[k];
    change.saved = change.source - change.target * static_cast<double>(b - a) / sourceBytes;
  }
  return changes;
}

std::vector<float> WindowEntropies(ByteSpan bytes, std::size_t window) {
  if (bytes.empty() || window == 0) return {};
  const std::size_t windows = (bytes.size() - 1) / window + 1;
  std::vector<float> values(windows);
  // c * log2(c) for every count a full window can have; a shorter last window
  // uses the same table.
  std::vector<double> cLogC(window + 1, 0.0);
  for (std::size_t c = 2; c <= window; ++c) cLogC[c] = static_cast<double>(c) * std::log2(static_cast<double>(c));
  RunInParts(windows, kMinWindowsPerPart, kMaxParts, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t start = k * window;
      const std::size_t n = std::min(window, bytes.size() - start);
      // Four sets of counts, so that runs of one value do not wait on one counter.
      std::array<std::array<std::uint32_t, 256>, 4> counts{};
      const std::uint8_t* p = bytes.data() + start;
      std::size_t i = 0;
      for (; i + 4 <= n; i += 4) {
        ++counts[0][p[i]];
        ++counts[1][p[i + 1]];
        ++counts[2][p[i + 2]];
        ++counts[3][p[i + 3]];
      }
      for (; i < n; ++i) ++counts[0][p[i]];
      // H = log2(n) - sum(c log2 c) / n
      double sum = 0;
      for (int v = 0; v < 256; ++v) sum += cLogC[counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v]];
      const double bits = std::log2(static_cast<double>(n)) - sum / static_cast<double>(n);
      values[k] = static_cast<float>(bits < 0 ? 0 : bits);
    }
  });
  return values;
}

}  // namespace zelvo
