// The byte count against one increment per byte: every length around the 16-byte
// steps, stretches of one value that start anywhere, and buffers large enough to
// be counted in parts on several threads.
#include <gtest/gtest.h>

#include <random>

#include "core/ByteCounts.h"

using namespace zelvo;

namespace {

std::array<std::uint64_t, 256> Plain(ByteSpan bytes) {
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t b : bytes) ++counts[b];
  return counts;
}

TEST(ByteCounts, EveryShortLengthAndMixOfRuns) {
  std::mt19937 rng(5);
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes b(n);
      for (std::size_t i = 0; i < n; ++i)
        b[i] = kind == 0 ? static_cast<std::uint8_t>(rng()) : kind == 1 ? 0x5A : (i / 13 % 2 ? 0 : 0xFF);
      if (kind == 2 && n > 40) b[n / 2] = 7;  // a stray byte inside a run
      ASSERT_EQ(CountByteValuesSerial(b), Plain(b)) << n << " " << kind;
      ASSERT_EQ(CountByteValues(b), Plain(b)) << n << " " << kind;
    }
  }
}

TEST(ByteCounts, LargeBuffersCountedInPartsGiveTheSameCounts) {
  std::mt19937 rng(11);
  for (const std::size_t n : {std::size_t{8} << 20, (std::size_t{17} << 20) + 13}) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = (i >> 12) % 3 == 0 ? 0 : static_cast<std::uint8_t>(rng() % 7);
    ASSERT_EQ(CountByteValues(b), Plain(b)) << n;
  }
}

}  // namespace
