#include "core/ByteCounts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Parallel.h"

namespace zelvo {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Four tables of counters filled in turn from 8-byte loads, so that equal bytes
// close together do not make every increment wait for the one before it on the
// same counter; sixteen bytes of one value, common in binaries, count as one step.
// The 32-bit counters are emptied into `counts` before they could wrap.
void CountInto(const std::uint8_t* p, std::size_t n, std::array<std::uint64_t, 256>& counts) {
  std::array<std::array<std::uint32_t, 256>, 4> part;
  constexpr std::size_t kBlock = std::size_t{1} << 28;
  for (std::size_t start = 0; start < n; start += kBlock) {
    for (auto& table : part) table.fill(0);
    const std::size_t end = n - start > kBlock ? start + kBlock : n;
    std::size_t i = start;
    for (; end - i >= 16; i += 16) {
      std::uint64_t w;
      std::uint64_t x;
      std::memcpy(&w, p + i, 8);
      std::memcpy(&x, p + i + 8, 8);
      if (w == x && w == (w & 0xFF) * kOnes) {
        part[0][w & 0xFF] += 16;
        continue;
      }
      ++part[0][w & 0xFF];
      ++part[1][(w >> 8) & 0xFF];
      ++part[2][(w >> 16) & 0xFF];
      ++part[3][(w >> 24) & 0xFF];
      ++part[0][(w >> 32) & 0xFF];
      ++part[1][(w >> 40) & 0xFF];
      ++part[2][(w >> 48) & 0xFF];
      ++part[3][w >> 56];
      ++part[0][x & 0xFF];
      ++part[1][(x >> 8) & 0xFF];
      ++part[2][(x >> 16) & 0xFF];
      ++part[3][(x >> 24) & 0xFF];
      ++part[0][(x >> 32) & 0xFF];
      ++part[1][(x >> 40) & 0xFF];
      ++part[2][(x >> 48) & 0xFF];
      ++part[3][x >> 56];
    }
    for (; i < end; ++i) ++part[0][p[i]];
    for (std::size_t v = 0; v < 256; ++v) counts[v] += std::uint64_t{part[0][v]} + part[1][v] + part[2][v] + part[3][v];
  }
}

}  // namespace

std::array<std::uint64_t, 256> CountByteValuesSerial(ByteSpan bytes) {
  std::array<std::uint64_t, 256> counts{};
  CountInto(bytes.data(), bytes.size(), counts);
  return counts;
}

std::array<std::uint64_t, 256> CountByteValues(ByteSpan bytes) {
  // Below a few megabytes a thread costs more than it saves.
  constexpr std::size_t kPartBytes = std::size_t{4} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = PartsFor(bytes.size(), kPartBytes, kMaxParts);
  if (parts < 2) return CountByteValuesSerial(bytes);
  std::vector<std::array<std::uint64_t, 256>> partCounts(parts, std::array<std::uint64_t, 256>{});
  RunInParts(bytes.size(), kPartBytes, kMaxParts, [&](std::size_t part, std::size_t from, std::size_t to) {
    CountInto(bytes.data() + from, to - from, partCounts[part]);
  });
  std::array<std::uint64_t, 256> counts{};
  for (const auto& part : partCounts)
    for (std::size_t v = 0; v < 256; ++v) counts[v] += part[v];
  return counts;
}

}  // namespace zelvo
