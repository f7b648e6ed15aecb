#include "codecs/flatter/FlatLessThanX.h"

#include <algorithm>
#include <array>

#include "codecs/flatter/FlatterBlocks.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

struct Threshold {
  unsigned x;     // bytes at or above it are high
  std::size_t k;  // further bytes covered by one flag
};

Threshold ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x14 ? Threshold{192, 3} : Threshold{128, 7}; }

// A whole group (opening byte and k further bytes) is handled as one 16-byte
// vector where sixteen bytes remain; it writes up to sixteen bytes past the group,
// which later items overwrite or the final cut drops.
constexpr std::size_t kVector = 16;

#if ZELVO_FLATTER_X86
inline unsigned HighBitsOf(__m128i v, __m128i limit) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, limit), v)));
}

// Byte j of entry b is FF when bit j of b is set (b below 256: the opening byte and
// up to seven flagged further bytes).
constexpr std::array<std::array<std::uint8_t, 16>, 256> kFlagLanes = [] {
  std::array<std::array<std::uint8_t, 16>, 256> table{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned j = 0; j < 8; ++j) table[b][j] = ((b >> j) & 1u) != 0 ? 0xFF : 0x00;
  return table;
}();

// Sixteen bytes at a time from src to dst, for a stretch of `length` bytes inside a
// window of which at least `length` + 16 bytes can be read.
inline void CopyStretch(const std::uint8_t* src, std::size_t length, std::uint8_t* dst) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  for (std::size_t j = kVector; j < length; j += kVector)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j)));
}

// Windows of 64 bytes while 80 are left. The high bits of a window are computed
// once; each group start is the first high bit at or after the previous group's
// end, so the groups of a window follow from bit operations alone and the loads
// and stores wait for nothing else. Groups opening in the first 48 bytes are done
// here (they end inside the window); a window advances by 48 bytes or to the end
// of its last group. Every payload byte lies one flag per earlier group beyond its
// input byte. Returns the first input index not done; stores reach at most sixteen
// bytes past the bytes written.
constexpr unsigned kWindowOpen = 48;
constexpr std::size_t kWindowNeed = 80;

std::size_t EncodeWindows(const std::uint8_t* in, std::size_t n, unsigned x, std::size_t k, std::uint8_t* out,
                          std::size_t& o) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const std::uint64_t further = (std::uint64_t{1} << k) - 1;
  const auto span = static_cast<unsigned>(k + 1);
  std::size_t i = 0;
  std::size_t groups = 0;
  while (n - i >= kWindowNeed) {
    const std::uint8_t* w = in + i;
    const std::uint64_t high =
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), limit)) |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)), limit)) << 16 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 32)), limit)) << 32 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 48)), limit)) << 48;
    if (high == 0) {  // 64 literal bytes
      std::memcpy(out + i + groups, w, 64);
      i += 64;
      continue;
    }
    unsigned e = 0;  // first window byte not yet written
    for (std::uint64_t rest = high; rest != 0; rest = high & (~std::uint64_t{0} << e)) {
      const auto s = static_cast<unsigned>(std::countr_zero(rest));
      if (s >= kWindowOpen) break;
      std::uint8_t* dst = out + i + groups;
      CopyStretch(w + e, s - e, dst + e);  // literal stretch, bytes below x as they are
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + s));
      // opening byte and further bytes, each lowered by X when high
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + s + 1),
                       _mm_sub_epi8(g, _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(g, limit), g), limit)));
      dst[s] = static_cast<std::uint8_t>(x + ((high >> (s + 1)) & further));  // flag X + m
      ++groups;
      e = s + span;
    }
    if (e < kWindowOpen) {
      CopyStretch(w + e, kWindowOpen - e, out + i + groups + e);  // literal stretch
      e = kWindowOpen;
    }
    i += e;
  }
  o = i + groups;
  return i;
}

// Encoder steps for groups of three further bytes. Which lanes of eight open a
// group follows from their high bits and from how many leading lanes the group
// open before them still covers; kOpenings holds that for every case, so a step
// waits only for the previous step's entry. Each opening lane gets its flag lane
// (X + the high bits of the three lanes after it) put in front of it by a shuffle.
struct Openings {
  std::uint8_t starts;   // bit j: lane j opens a group
  std::uint8_t covered;  // leading lanes of the next eight that the last group covers
};
constexpr std::array<std::array<Openings, 256>, 4> kOpenings = [] {
  std::array<std::array<Openings, 256>, 4> table{};
  for (unsigned covered = 0; covered < 4; ++covered)
    for (unsigned high = 0; high < 256; ++high) {
      unsigned next = covered;  // first lane that may open a group
      unsigned starts = 0;
      for (unsigned j = 0; j < 8; ++j)
        if (j >= next && ((high >> j) & 1u) != 0) {
          starts |= 1u << j;
          next = j + 4;
        }
      table[covered][high] = {static_cast<std::uint8_t>(starts), static_cast<std::uint8_t>(next > 8 ? next - 8 : 0)};
    }
  return table;
}();

// Encodes from the start while 24 input bytes are left, eight lanes per step (each
// read with the eight after it, for the flags of groups that open late); returns
// the input index reached, at the start of an item. Each store writes sixteen bytes
// at o, which stays within 5/4 of the input read plus one flag.
__attribute__((target("ssse3"))) std::size_t EncodeStepsOfThree(const std::uint8_t* in, std::size_t n, unsigned x,
                                                                std::uint8_t* out, std::size_t& outAt) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const __m128i bit0 = _mm_set1_epi8(1);
  const __m128i bit1 = _mm_set1_epi8(2);
  const __m128i bit2 = _mm_set1_epi8(4);
  std::size_t o = 0;
  std::size_t i = 0;
  unsigned covered = 0;
  while (n - i >= 24) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), v);
    const auto highBits = static_cast<unsigned>(_mm_movemask_epi8(high));
    if ((highBits | covered) == 0) {  // sixteen literal bytes
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
      o += kVector;
      i += kVector;
      continue;
    }
    const Openings step = kOpenings[covered][highBits & 0xFFu];
    covered = step.covered;
    const __m128i m = _mm_or_si128(_mm_and_si128(_mm_srli_si128(high, 1), bit0),
                                   _mm_or_si128(_mm_and_si128(_mm_srli_si128(high, 2), bit1),
                                                _mm_and_si128(_mm_srli_si128(high, 3), bit2)));
    const __m128i lowered = _mm_sub_epi8(v, _mm_and_si128(high, limit));  // high bytes - X
    const __m128i flags = _mm_add_epi8(m, limit);                         // X + m
    // a flag in front of each opening lane
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                     _mm_shuffle_epi8(_mm_unpacklo_epi64(lowered, flags),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                          flatter::kLanePrefixes.lanes[step.starts].data()))));
    o += flatter::kLanePrefixes.size[step.starts];
    i += 8;
  }
  for (; covered > 0; --covered, ++i)  // the rest of the last group, lowered when high
    out[o++] = static_cast<std::uint8_t>(in[i] >= x ? in[i] - x : in[i]);
  outAt = o;
  return i;
}

// The decoder's counterpart: flags are the bytes at or above X that open a group,
// each the first one at or after the previous group's 2 + k bytes.
std::size_t DecodeWindows(const std::uint8_t* p, std::size_t t, unsigned x, std::size_t k, std::uint8_t* out,
                          std::size_t& o) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const unsigned further = (1u << k) - 1;
  const auto span = static_cast<unsigned>(k + 2);
  std::size_t q = 0;
  std::size_t groups = 0;
  while (t - q >= kWindowNeed) {
    const std::uint8_t* w = p + q;
    const std::uint64_t flags =
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), limit)) |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)), limit)) << 16 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 32)), limit)) << 32 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 48)), limit)) << 48;
    if (flags == 0) {  // 64 literal bytes
      std::memcpy(out + q - groups, w, 64);
      q += 64;
      continue;
    }
    unsigned e = 0;  // first window byte not yet read
    for (std::uint64_t rest = flags; rest != 0; rest = flags & (~std::uint64_t{0} << e)) {
      const auto s = static_cast<unsigned>(std::countr_zero(rest));
      if (s >= kWindowOpen) break;
      std::uint8_t* dst = out + q - groups;
      CopyStretch(w + e, s - e, dst + e);       // literal stretch
      const unsigned m = (w[s] - x) & further;  // flag; bits beyond k are not read
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + s + 1));
      const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFlagLanes[1u | (m << 1)].data()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + s),
                       _mm_add_epi8(g, _mm_and_si128(lanes, limit)));  // opening and further bytes
      ++groups;
      e = s + span;
    }
    if (e < kWindowOpen) {
      CopyStretch(w + e, kWindowOpen - e, out + q - groups + e);  // literal stretch
      e = kWindowOpen;
    }
    q += e;
  }
  o = q - groups;
  return q;
}

// Decoder steps of sixteen payload bytes for groups of three further bytes, q always
// at the start of an item, while kWindowNeed bytes are left. The bytes at or above X
// are taken as flags, each followed by its group's four bytes; that is the
// payload's own reading exactly when no such byte falls inside a group (never in
// encoder output), and a step where one does stops here and leaves the items to
// the byte-wise loop. A group that runs past the sixteen bytes ends the step at its
// flag. The opening byte and the flagged further bytes get X added, the flags are
// dropped, and the other lanes are packed into the output by byte shuffles, eight
// lanes at a time; o never gets ahead of q, so the two eight-byte stores stay
// within the sixteen bytes at q.
__attribute__((target("ssse3"))) std::size_t DecodeStepsOfThree(const std::uint8_t* p, std::size_t q, std::size_t t,
                                                                unsigned x, std::uint8_t* out, std::size_t& outAt) {
  std::size_t o = outAt;  // kept in a register: the byte stores could alias outAt
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const __m128i bit0 = _mm_set1_epi8(1);
  const __m128i bit1 = _mm_set1_epi8(2);
  const __m128i bit2 = _mm_set1_epi8(4);
  // The flag bits of 64 bytes from `base` are found once, so each step's length
  // follows from bit operations on them; a step looks at the bits from q - base on.
  while (t - q >= kWindowNeed) {
    const std::size_t base = q;
    const std::uint8_t* w = p + base;
    const std::uint64_t window =
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), limit)) |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)), limit)) << 16 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 32)), limit)) << 32 |
        static_cast<std::uint64_t>(HighBitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 48)), limit)) << 48;
    while (q - base <= kWindowOpen) {
      const auto flagBits = static_cast<unsigned>((window >> (q - base)) & 0xFFFFu);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
      if (flagBits == 0) {  // sixteen literal bytes
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
        o += kVector;
        q += kVector;
        continue;
      }
      const unsigned grouped = (flagBits << 1) | (flagBits << 2) | (flagBits << 3) | (flagBits << 4);
      if ((grouped & flagBits) != 0) {
        outAt = o;
        return q;
      }
      // a flag at lane 12 or later has its group run past the step
      const auto used = static_cast<unsigned>(std::countr_zero((flagBits & 0xF000u) | 0x10000u));
      const __m128i flags = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), v);
      const __m128i m = _mm_and_si128(flags, _mm_sub_epi8(v, limit));  // X + m gives m; 0 on other lanes
      const __m128i add = _mm_or_si128(
          _mm_or_si128(_mm_slli_si128(flags, 1), _mm_slli_si128(_mm_cmpeq_epi8(_mm_and_si128(m, bit0), bit0), 2)),
          _mm_or_si128(_mm_slli_si128(_mm_cmpeq_epi8(_mm_and_si128(m, bit1), bit1), 3),
                       _mm_slli_si128(_mm_cmpeq_epi8(_mm_and_si128(m, bit2), bit2), 4)));
      const __m128i values = _mm_add_epi8(v, _mm_and_si128(add, limit));  // opening and flagged bytes + X
      const unsigned keep = ~flagBits & ((1u << used) - 1u);
      o = flatter::StoreKeptLanes(out, o, values, keep);
      q += used;
    }
  }
  outAt = o;
  return q;
}
#endif

}  // namespace

Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag) { return EncodeFlatLessThanX(bytes, tag, 0); }

Bytes EncodeFlatLessThanX(ByteSpan bytes, FormatType tag, std::size_t room) {
  const auto [x, k] = ThresholdOf(tag);
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // All bytes high is the worst case: one flag per k + 1 input bytes; the vector
  // stores need kVector + 1 bytes of room beyond any item.
  Bytes payload = LargeBytes(room + n + n / k + 2 + kVector + 1);
  std::uint8_t* out = payload.data() + room;
  std::size_t o = 0;
  std::size_t i = 0;
#if ZELVO_FLATTER_X86
  if (k == 3 && flatter::HasSsse3())
    i = EncodeStepsOfThree(in, n, x, out, o);
  else
    i = EncodeWindows(in, n, x, k, out, o);
#endif
  while (i < n) {
    i = flatter::CopyBelow(in, i, n, x, out, o);  // literal stretch, bytes below x as they are
    if (i == n) break;
    const std::size_t flagPos = o;
#if ZELVO_FLATTER_X86
    if (n - i >= kVector) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
      const __m128i isHigh = _mm_cmpeq_epi8(_mm_subs_epu8(limit, v), _mm_setzero_si128());
      const auto bits = static_cast<unsigned>(_mm_movemask_epi8(isHigh));
      // opening byte and further bytes, each lowered by X when high
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 1), _mm_sub_epi8(v, _mm_and_si128(isHigh, limit)));
      out[flagPos] = static_cast<std::uint8_t>(x + ((bits >> 1) & ((1u << k) - 1)));  // flag X + m
      o += 2 + k;
      i += 1 + k;
      continue;
    }
#endif
    out[o + 1] = static_cast<std::uint8_t>(in[i] - x);  // opening high byte - X
    o += 2;
    ++i;
    const std::size_t further = std::min(k, n - i);
    unsigned m = 0;
    for (std::size_t j = 0; j < further; ++j) {
      const std::uint8_t v = in[i + j];
      const unsigned isHigh = v >= x ? 1u : 0u;
      m |= isHigh << j;
      out[o + j] = static_cast<std::uint8_t>(v - (isHigh ? x : 0u));  // further byte, lowered when flagged
    }
    o += further;
    i += further;
    out[flagPos] = static_cast<std::uint8_t>(x + m);  // flag X + m
  }
  payload.resize(room + o);
  return payload;
}

DecodeResult DecodeFlatLessThanX(ByteSpan payload, FormatType tag) {
  const auto [x, k] = ThresholdOf(tag);
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // Every payload byte gives at most one output byte, and the output never gets
  // ahead of the payload, so a 16-byte store at o reaches no further than one at q.
  Bytes outBytes = LargeBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
#if ZELVO_FLATTER_X86
  const bool stepsOfThree = k == 3 && flatter::HasSsse3();
  if (!stepsOfThree) q = DecodeWindows(p, t, x, k, out, o);
#endif
  while (q < t) {
#if ZELVO_FLATTER_X86
    if (stepsOfThree) {
      q = DecodeStepsOfThree(p, q, t, x, out, o);
      if (q == t) break;
    }
#endif
    q = flatter::CopyBelow(p, q, t, x, out, o);  // literal stretch
    if (q == t) break;
    if (t - q < 2) break;                             // a flag as the last byte appends nothing
    const unsigned m = (p[q] - x) & ((1u << k) - 1);  // flag; bits beyond k are not read
#if ZELVO_FLATTER_X86
    if (t - q > kVector) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q + 1));
      const __m128i add = _mm_and_si128(flatter::BitsToBytes(1u | (m << 1)), _mm_set1_epi8(static_cast<char>(x)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_add_epi8(v, add));  // opening and further bytes
      o += 1 + k;
      q += 2 + k;
      continue;
    }
#endif
    out[o++] = static_cast<std::uint8_t>(p[q + 1] + x);  // opening high byte
    q += 2;
    const std::size_t further = std::min(k, t - q);
    for (std::size_t j = 0; j < further; ++j)
      out[o + j] = static_cast<std::uint8_t>(p[q + j] + (((m >> j) & 1u) != 0 ? x : 0u));
    o += further;
    q += further;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
