#include "codecs/bytes/modSortSwap.h"

#include <array>
#include <cstring>
#include <string>

namespace zelvo {

namespace {

// Byte frequencies with four interleaved tables, so that runs of one value do not
// serialise on one counter.
std::array<std::int64_t, 256> CountValues(ByteSpan source) {
  std::array<std::array<std::uint32_t, 256>, 4> partial{};
  std::array<std::int64_t, 256> counts{};
  const std::uint8_t* b = source.data();
  const std::size_t n = source.size();
  // Flushed before a 32-bit counter could wrap.
  constexpr std::size_t kBlock = std::size_t{1} << 30;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = n - start > kBlock ? start + kBlock : n;
    std::size_t i = start;
    for (; end - i >= 4; i += 4) {
      ++partial[0][b[i]];
      ++partial[1][b[i + 1]];
      ++partial[2][b[i + 2]];
      ++partial[3][b[i + 3]];
    }
    for (; i < end; ++i) ++partial[0][b[i]];
    for (auto& table : partial) {
      for (std::size_t v = 0; v < 256; ++v) counts[v] += table[v];
      table.fill(0);
    }
  }
  return counts;
}

}  // namespace

Bytes EncodeSortSwap(ByteSpan source) {
  std::array<std::int64_t, 256> counts = CountValues(source);

  // Rank order: each step takes the first value, in ascending order, whose count
  // is strictly greater than every other value still in play.
  std::array<std::uint8_t, 256> valueOfRank{};
  std::array<std::uint8_t, 256> rankOfValue{};
  for (std::size_t r = 0; r < 256; ++r) {
    std::int64_t best = -1;
    std::size_t winner = 0;
    for (std::size_t v = 0; v < 256; ++v) {
      if (counts[v] > best) {
        best = counts[v];
        winner = v;
      }
    }
    valueOfRank[r] = static_cast<std::uint8_t>(winner);
    rankOfValue[winner] = static_cast<std::uint8_t>(r);
    counts[winner] = -1;
  }

  // The identity tail of the table is left out; an all-identity order keeps the
  // single entry 00, which decodes the same way.
  std::size_t lastEntry = 255;
  if (valueOfRank[255] == 255) {
    lastEntry = 0;
    for (std::size_t r = 255; r-- > 0;) {
      if (valueOfRank[r] != r) {
        lastEntry = r;
        break;
      }
    }
  }

  const std::size_t n = source.size();
  Bytes out(lastEntry + 2 + n);
  out[0] = static_cast<std::uint8_t>(lastEntry);                   // K
  std::memcpy(out.data() + 1, valueOfRank.data(), lastEntry + 1);  // table T[0 ... K]
  std::uint8_t* dst = out.data() + lastEntry + 2;                  // ranks
  const std::uint8_t* b = source.data();
  for (std::size_t i = 0; i < n; ++i) dst[i] = rankOfValue[b[i]];
  return out;
}

DecodeResult DecodeSortSwap(ByteSpan payload) {
  if (payload.empty()) return DecodeResult::Bad("the payload is empty");
  const std::size_t lastEntry = payload[0];  // K
  if (payload.size() - 1 < lastEntry + 1)
    return DecodeResult::Bad("the payload ends inside its table of " + std::to_string(lastEntry + 1) + " entries");
  std::array<std::uint8_t, 256> valueOfRank{};
  for (std::size_t r = 0; r < 256; ++r)
    valueOfRank[r] = r <= lastEntry ? payload[1 + r] : static_cast<std::uint8_t>(r);  // table, then the identity

  const ByteSpan ranks = payload.subspan(lastEntry + 2);
  Bytes out(ranks.size());
  const std::uint8_t* src = ranks.data();
  std::uint8_t* dst = out.data();
  for (std::size_t i = 0; i < ranks.size(); ++i) dst[i] = valueOfRank[src[i]];
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
