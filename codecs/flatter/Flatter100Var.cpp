#include "codecs/flatter/Flatter100Var.h"

#include <array>
#include <cstring>

#include "codecs/flatter/FlatterBits.h"
#include "codecs/flatter/FlatterBlocks.h"
#include "core/ByteIO.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

// Byte classes: 0 for 0..99, 1 for 100..155, 2 for 156..199, 3 for 200..255, i.e.
// the number of the borders 100, 156 and 200 at or below the byte.
constexpr unsigned ClassOf(unsigned v) { return (v >= 100 ? 1u : 0u) + (v >= 156 ? 1u : 0u) + (v >= 200 ? 1u : 0u); }
constexpr std::uint8_t StoredOf(unsigned v) {
  return static_cast<std::uint8_t>(v - (v >= 100 ? 100u : 0u) - (v >= 200 ? 100u : 0u));
}

// Code of each class as (value, bit count) in BitIO's Save order.
constexpr std::array<std::uint8_t, 4> kCodeValue = {0, 1, 1, 3};
constexpr std::array<std::uint8_t, 4> kCodeBits = {1, 2, 1, 2};

// The codes of four bytes whose classes k0 ... k3 form k0 | k1 << 2 | k2 << 4 | k3 << 6:
// the joined code bits in the low byte, their count (4 ... 8) in the high byte.
constexpr std::array<std::uint16_t, 256> kQuadCodes = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned index = 0; index < 256; ++index) {
    unsigned bits = 0;
    unsigned count = 0;
    for (unsigned j = 0; j < 4; ++j) {
      const unsigned k = (index >> (2 * j)) & 3u;
      bits |= static_cast<unsigned>(kCodeValue[k]) << count;
      count += kCodeBits[k];
    }
    table[index] = static_cast<std::uint16_t>(bits | (count << 8));
  }
  return table;
}();

// Decoding four stored bytes at once. Row r (0 ... 15): bit j of r set when stored
// byte j is 55 or less (its code may take two bits); column: the next eight code
// bits. `adds` holds the amounts to add (0, 100 or 200) in byte j, `used` the code
// bits the four bytes take (4 ... 8). Rows come first so that the column, the only
// part that waits for the previous group, is added last.
struct QuadDecode {
  std::array<std::array<std::uint32_t, 256>, 16> adds{};
  std::array<std::array<std::uint8_t, 256>, 16> used{};
};
constexpr QuadDecode kQuadDecode = [] {
  QuadDecode table{};
  for (unsigned row = 0; row < 16; ++row) {
    for (unsigned codes = 0; codes < 256; ++codes) {
      unsigned pos = 0;
      std::uint32_t adds = 0;
      for (unsigned j = 0; j < 4; ++j) {
        const bool small = ((row >> j) & 1u) != 0;
        const unsigned first = (codes >> pos++) & 1u;
        unsigned add = 0;
        if (first != 0) {
          add = 100;
          if (small && ((codes >> pos++) & 1u) != 0) add = 200;
        }
        adds |= add << (8 * j);
      }
      table.adds[row][codes] = adds;
      table.used[row][codes] = static_cast<std::uint8_t>(pos);
    }
  }
  return table;
}();

#if ZELVO_FLATTER_X86
// Codes of four classes packed as by kQuadCodes, put into the writer.
inline void PutQuad(flatter::BitWriter& codes, std::uint32_t classes4x8) {
  std::uint32_t bits = 0;
  unsigned count = 0;
  for (unsigned j = 0; j < 4; ++j) {
    const unsigned entry = kQuadCodes[(classes4x8 >> (8 * j)) & 0xFFu];
    bits |= (entry & 0xFFu) << count;
    count += entry >> 8;
  }
  codes.Put(bits, count);
}
#endif

// Stored bytes and codes of in[i ...] sixteen at a time; returns the first index
// not done.
std::size_t EncodeSteps(const std::uint8_t* in, std::size_t n, std::uint8_t* stored, flatter::BitWriter& codes) {
  std::size_t i = 0;
#if ZELVO_FLATTER_X86
  const __m128i b100 = _mm_set1_epi8(static_cast<char>(100));
  const __m128i b156 = _mm_set1_epi8(static_cast<char>(156));
  const __m128i b200 = _mm_set1_epi8(static_cast<char>(200));
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i ge100 = _mm_cmpeq_epi8(_mm_max_epu8(v, b100), v);
    const __m128i ge156 = _mm_cmpeq_epi8(_mm_max_epu8(v, b156), v);
    const __m128i ge200 = _mm_cmpeq_epi8(_mm_max_epu8(v, b200), v);
    const __m128i s = _mm_sub_epi8(_mm_sub_epi8(v, _mm_and_si128(ge100, b100)), _mm_and_si128(ge200, b100));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + i), s);  // stored bytes
    // class per byte (the masks are -1 where set), then four classes joined into
    // the low byte of each 32-bit lane
    const __m128i k = _mm_sub_epi8(_mm_sub_epi8(_mm_sub_epi8(_mm_setzero_si128(), ge100), ge156), ge200);
    __m128i joined = _mm_or_si128(k, _mm_srli_epi16(k, 6));
    joined = _mm_and_si128(_mm_or_si128(joined, _mm_srli_epi32(joined, 12)), lowByte);
    joined = _mm_packus_epi16(_mm_packs_epi32(joined, joined), joined);
    PutQuad(codes, static_cast<std::uint32_t>(_mm_cvtsi128_si32(joined)));
  }
#else
  for (; n - i >= 16; i += 16) {
    for (unsigned q = 0; q < 16; q += 4) {
      std::uint32_t classes = 0;
      for (unsigned j = 0; j < 4; ++j) {
        const std::uint8_t v = in[i + q + j];
        stored[i + q + j] = StoredOf(v);
        classes |= ClassOf(v) << (2 * j);
      }
      const unsigned entry = kQuadCodes[classes];
      codes.Put(entry & 0xFFu, entry >> 8);
    }
  }
#endif
  return i;
}

// Decodes stored[i ...] sixteen at a time while sixteen bytes are left and the code
// stream has eight bytes to load (every code these bytes take, at most 32 bits, then
// lies inside the window); returns the first index not done, with `codes` moved past
// the code bits taken.
std::size_t DecodeSteps(const std::uint8_t* stored, std::size_t n, std::uint8_t* out, ByteSpan stream,
                        flatter::BitReader& codes) {
  std::size_t i = 0;
  flatter::BitWindow window(stream);
#if ZELVO_FLATTER_X86
  const __m128i b55 = _mm_set1_epi8(55);
  for (; n - i >= 16 && window.CanRefill(); i += 16) {
    window.Refill();
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + i));
    const auto small = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(s, b55), s)));
    std::uint64_t bits = window.bits;
    unsigned taken = 0;
    std::uint32_t adds[4];
    for (unsigned q = 0; q < 4; ++q) {
      const unsigned row = (small >> (4 * q)) & 15u;
      const auto column = static_cast<std::uint8_t>(bits);
      adds[q] = kQuadDecode.adds[row][column];
      const unsigned used = kQuadDecode.used[row][column];
      bits >>= used;
      taken += used;
    }
    window.Take(taken);
    const __m128i a = _mm_set_epi32(static_cast<int>(adds[3]), static_cast<int>(adds[2]), static_cast<int>(adds[1]),
                                    static_cast<int>(adds[0]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(s, a));  // sums modulo 256
  }
#else
  for (; n - i >= 16 && window.CanRefill(); i += 16) {
    window.Refill();
    std::uint64_t bits = window.bits;
    unsigned taken = 0;
    for (unsigned q = 0; q < 16; q += 4) {
      unsigned small = 0;
      for (unsigned j = 0; j < 4; ++j) small |= (stored[i + q + j] <= 55 ? 1u : 0u) << j;
      const auto column = static_cast<std::uint8_t>(bits);
      const std::uint32_t adds = kQuadDecode.adds[small][column];
      for (unsigned j = 0; j < 4; ++j)
        out[i + q + j] = static_cast<std::uint8_t>(stored[i + q + j] + (adds >> (8 * j)));
      const unsigned used = kQuadDecode.used[small][column];
      bits >>= used;
      taken += used;
    }
    window.Take(taken);
  }
#endif
  codes.Skip(window.Consumed());
  return i;
}

}  // namespace

Bytes EncodeFlatter100Var(ByteSpan bytes) { return EncodeFlatter100Var(bytes, 0); }

Bytes EncodeFlatter100Var(ByteSpan bytes, std::size_t room) {
  const std::size_t n = bytes.size();
  // At most two code bits per byte.
  Bytes payload = LargeBytes(room + 4 + n + (2 * n + 7) / 8);
  std::uint8_t* const head = payload.data() + room;
  WriteLE32(head, static_cast<std::uint32_t>(n));  // n (32-bit signed)
  std::uint8_t* stored = head + 4;                 // stored bytes
  flatter::BitWriter codes(head + 4 + n);          // code bit stream
  std::size_t i = EncodeSteps(bytes.data(), n, stored, codes);
  for (; i < n; ++i) {
    const std::uint8_t v = bytes[i];
    stored[i] = StoredOf(v);
    const unsigned k = ClassOf(v);
    codes.Put(kCodeValue[k], kCodeBits[k]);
  }
  payload.resize(room + 4 + n + codes.Finish());
  return payload;
}

DecodeResult DecodeFlatter100Var(ByteSpan payload) {
  if (payload.size() < 4) return DecodeResult::BadPayload("the payload is shorter than its byte count");
  const std::int32_t count = ReadLE32Signed(payload, 0);  // n (32-bit signed)
  if (count < 0) return DecodeResult::BadPayload("the byte count is negative");
  const auto n = static_cast<std::size_t>(count);
  if (n > payload.size() - 4) return DecodeResult::BadPayload("the byte count exceeds the payload");
  const std::uint8_t* stored = payload.data() + 4;  // stored bytes
  const ByteSpan stream = payload.subspan(4 + n);   // code bit stream
  flatter::BitReader codes(stream);
  Bytes out = LargeBytes(n);
  std::size_t i = DecodeSteps(stored, n, out.data(), stream, codes);
  for (; i < n && !codes.Exhausted(); ++i) {
    const std::uint8_t s = stored[i];
    unsigned add = 0;
    if (s > 55) {
      if (codes.Load(1) != 0) add = 100;
    } else if (codes.Load(1) != 0) {
      add = codes.Load(1) != 0 ? 200 : 100;
    }
    out[i] = static_cast<std::uint8_t>(s + add);  // wraps modulo 256 for stored bytes above 155
  }
  // Once the stream has run out every further load yields 0: the rest stays as stored.
  if (i < n) std::memcpy(out.data() + i, stored + i, n - i);
  DecodeResult result = DecodeResult::Ok(std::move(out));
  result.streamExhausted = codes.Exhausted();
  return result;
}

}  // namespace zelvo
