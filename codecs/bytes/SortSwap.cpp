#include "codecs/bytes/SortSwap.h"

#include <array>
#include <cstring>
#include <string>

#include "core/ByteCounts.h"
#include "core/CpuPaths.h"
#include "core/LargePages.h"
#include "core/Parallel.h"
#include "core/X86Intrinsics.h"

namespace zelvo {

namespace {

std::array<std::int64_t, 256> CountValues(ByteSpan source) {
  const std::array<std::uint64_t, 256> all = CountByteValues(source);
  std::array<std::int64_t, 256> counts{};
  for (std::size_t v = 0; v < 256; ++v) counts[v] = static_cast<std::int64_t>(all[v]);
  return counts;
}

// Eight bytes per step: one load, eight table reads, one store.
void TranslatePortable(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                       const std::array<std::uint8_t, 256>& table) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, src + i, 8);
    std::uint64_t result = 0;
    for (unsigned k = 0; k < 64; k += 8) result |= static_cast<std::uint64_t>(table[(word >> k) & 0xFF]) << k;
    std::memcpy(dst + i, &result, 8);
  }
  for (; i < n; ++i) dst[i] = table[src[i]];
}

#if ZELVO_X86_INTRINSICS
// A 256-entry lookup from sixteen 16-entry shuffles. vpshufb reads the low four
// bits of an index and gives 0 when bit 7 is set. For indexes below 128, the
// index minus 16k keeps bit 7 clear exactly for the rows k <= index / 16, so the
// XOR of those rows' shuffles, with row k holding table row k XOR row k - 1,
// leaves the entry of row index / 16. The same chain, continued past 128, serves
// the upper half, and the index's own bit 7 picks the half.
__attribute__((target("avx2"))) void TranslateAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                                                   const std::array<std::uint8_t, 256>& table) {
  __m256i rows[16];
  for (std::size_t k = 0; k < 16; ++k) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * k));
    if (k % 8 != 0)
      row = _mm_xor_si128(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * (k - 1))));
    rows[k] = _mm256_broadcastsi128_si256(row);
  }
  const __m256i sixteen = _mm256_set1_epi8(16);
  std::size_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i y = x;
    __m256i lower = _mm256_shuffle_epi8(rows[0], y);
    for (std::size_t k = 1; k < 8; ++k) {
      y = _mm256_sub_epi8(y, sixteen);
      lower = _mm256_xor_si256(lower, _mm256_shuffle_epi8(rows[k], y));
    }
    y = _mm256_sub_epi8(y, sixteen);
    __m256i upper = _mm256_shuffle_epi8(rows[8], y);
    for (std::size_t k = 9; k < 16; ++k) {
      y = _mm256_sub_epi8(y, sixteen);
      upper = _mm256_xor_si256(upper, _mm256_shuffle_epi8(rows[k], y));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(lower, upper, x));
  }
  for (; i < n; ++i) dst[i] = table[src[i]];
}
#endif

void Translate(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const std::array<std::uint8_t, 256>& table,
               bool fast) {
#if ZELVO_X86_INTRINSICS
  if (n >= 64 && fast) {
    TranslateAvx2(src, dst, n, table);
    return;
  }
#else
  (void)fast;
#endif
  TranslatePortable(src, dst, n, table);
}

CpuPathChoice translateChoice("Sort & Swap translate", "avx2", CpuHasAvx2, [](bool fast) {
  static const std::array<std::uint8_t, 256> reversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(255 - v);
    return table;
  }();
  const ByteSpan sample = CpuTimingSample();
  static std::array<std::uint8_t, 32768> out;
  const std::size_t n = sample.size() < out.size() ? sample.size() : out.size();
  Translate(sample.data(), out.data(), n, reversed, fast);
  KeepTimedResult(out[n - 1]);
});

}  // namespace

void TranslateBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                    const std::array<std::uint8_t, 256>& table) {
  Translate(src, dst, n, table, n >= 64 && translateChoice.Fast());
}

namespace {

// The table lookup of `n` bytes appended to `out`: a block at a time through a
// buffer that stays in the first-level cache, so that the output is written once
// and never zero-filled first, or, for a large buffer, in parts on threads.
void AppendTranslated(Bytes& out, const std::uint8_t* src, std::size_t n, const std::array<std::uint8_t, 256>& table) {
  const bool fast = n >= 64 && translateChoice.Fast();
  // A large buffer is translated in parts on several threads, into room
  // zero-filled once.
  constexpr std::size_t kPartBytes = std::size_t{4} << 20;
  constexpr std::size_t kMaxParts = 4;
  if (PartsFor(n, kPartBytes, kMaxParts) >= 2) {
    const std::size_t at = out.size();
    out.resize(at + n);
    std::uint8_t* dst = out.data() + at;
    RunInParts(n, kPartBytes, kMaxParts, [&](std::size_t, std::size_t from, std::size_t to) {
      Translate(src + from, dst + from, to - from, table, fast && to - from >= 64);
    });
    return;
  }
  constexpr std::size_t kStage = 8192;
  alignas(64) std::uint8_t stage[kStage];
  for (std::size_t i = 0; i < n; i += kStage) {
    const std::size_t take = n - i < kStage ? n - i : kStage;
    Translate(src + i, stage, take, table, fast && take >= 64);
    out.insert(out.end(), stage, stage + take);
  }
}

}  // namespace

Bytes EncodeSortSwap(ByteSpan source) { return EncodeSortSwap(source, 0); }

Bytes EncodeSortSwap(ByteSpan source, std::size_t room) {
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
  Bytes out;
  ReserveLarge(out, room + lastEntry + 2 + n);
  out.resize(room);
  out.push_back(static_cast<std::uint8_t>(lastEntry));                              // K
  out.insert(out.end(), valueOfRank.begin(), valueOfRank.begin() + lastEntry + 1);  // table T[0 ... K]
  AppendTranslated(out, source.data(), n, rankOfValue);                             // ranks
  return out;
}

DecodeResult DecodeSortSwap(ByteSpan payload) {
  if (payload.empty()) return DecodeResult::BadPayload("the payload is empty");
  const std::size_t lastEntry = payload[0];  // K
  if (payload.size() - 1 < lastEntry + 1)
    return DecodeResult::BadPayload("the payload ends inside its table of " + std::to_string(lastEntry + 1) + " entries");
  std::array<std::uint8_t, 256> valueOfRank{};
  for (std::size_t r = 0; r < 256; ++r)
    valueOfRank[r] = r <= lastEntry ? payload[1 + r] : static_cast<std::uint8_t>(r);  // table, then the identity

  const ByteSpan ranks = payload.subspan(lastEntry + 2);
  Bytes out;
  ReserveLarge(out, ranks.size());
  AppendTranslated(out, ranks.data(), ranks.size(), valueOfRank);
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
