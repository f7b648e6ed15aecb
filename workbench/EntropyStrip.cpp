#include "workbench/EntropyStrip.h"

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

}  // namespace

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
