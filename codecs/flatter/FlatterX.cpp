#include "codecs/flatter/FlatterX.h"

#include <algorithm>
#include <array>

#include "codecs/flatter/FlatterBlocks.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

unsigned ThresholdOf(FormatType tag) { return TypeByteOf(tag) == 0x0D ? 200u : 128u; }

#if ZELVO_FLATTER_X86
// A group of eight input bytes widens into its payload bytes by kLanePrefixes:
// lanes 0 ... 7 hold the group's bytes (high ones already lowered), lanes 8 ... 15
// the length byte each would carry as the start of a chunk.

// Bit j set when in[j] >= x, for sixteen bytes.
inline std::uint64_t HighBits(const std::uint8_t* in, __m128i limit) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  return static_cast<std::uint64_t>(
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, limit), v))));
}

// Encodes in[p ...] sixteen bytes per step while 64 bytes can be looked at: the high
// bits of the next 64 bytes give every run start of the step and the position of
// the low byte that ends its run, so each start gets its length byte without a
// branch. `open` says that in[p - 1] is high (its run's length byte already written,
// for the whole run). Returns where it stopped: near the end, or at a step where a
// run would need more than one chunk or ends beyond the 64 bytes seen.
__attribute__((target("ssse3"))) std::size_t EncodeStepsSsse3(const std::uint8_t* in, std::size_t p, std::size_t n,
                                                              unsigned x, std::uint8_t* out, std::size_t& o,
                                                              bool& open) {
  if (n - p < 64) return p;
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
  // A + L for a run whose first low byte is at lane k, written as (A + 255 - j) - (255 - k)
  const __m128i lengthBase = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>((x + 254) & 0xFFu)), lane);
  const __m128i maxChunk = _mm_set1_epi8(static_cast<char>(std::min(256u - x, 127u)));
  const __m128i seenEnd = _mm_set1_epi8(63);
  const auto highOf64 = [&](std::size_t at) {
    return HighBits(in + at, limit) | HighBits(in + at + 16, limit) << 16 | HighBits(in + at + 32, limit) << 32 |
           HighBits(in + at + 48, limit) << 48;
  };
  std::uint64_t high = highOf64(p);
  for (;;) {
    if (high == 0) {  // 64 literal bytes
      std::memcpy(out + o, in + p, 64);
      o += 64;
      p += 64;
      open = false;
      if (n - p < 64) break;
      high = highOf64(p);
      continue;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
    const auto starts = static_cast<unsigned>(high & ~((high << 1) | (open ? 1u : 0u)) & 0xFFFFu);
    // lane j: 255 - (index of the first low byte at or after j), by a suffix maximum
    const __m128i highLanes = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), v);
    __m128i w = _mm_andnot_si128(highLanes, _mm_sub_epi8(all, lane));
    w = _mm_max_epu8(w, _mm_srli_si128(w, 1));
    w = _mm_max_epu8(w, _mm_srli_si128(w, 2));
    w = _mm_max_epu8(w, _mm_srli_si128(w, 4));
    w = _mm_max_epu8(w, _mm_srli_si128(w, 8));
    // the first low byte from lane 16 on (64 when none is seen)
    const unsigned beyond = 16 + static_cast<unsigned>(std::countr_zero(~(high >> 16)));
    w = _mm_max_epu8(w, _mm_set1_epi8(static_cast<char>(255 - beyond)));
    const __m128i nextLow = _mm_sub_epi8(all, w);
    const __m128i runLength = _mm_sub_epi8(nextLow, lane);
    const auto unsure = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(runLength, maxChunk), _mm_cmpgt_epi8(nextLow, seenEnd))));
    if ((unsure & starts) != 0) break;
    const __m128i lengths = _mm_sub_epi8(lengthBase, w);                       // length bytes A + L
    const __m128i lowered = _mm_sub_epi8(v, _mm_and_si128(highLanes, limit));  // data bytes - X
    const unsigned s0 = starts & 0xFFu;
    const unsigned s1 = starts >> 8;
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + o),
        _mm_shuffle_epi8(_mm_unpacklo_epi64(lowered, lengths),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(flatter::kLanePrefixes.lanes[s0].data()))));
    o += flatter::kLanePrefixes.size[s0];
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + o),
        _mm_shuffle_epi8(_mm_unpackhi_epi64(lowered, lengths),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(flatter::kLanePrefixes.lanes[s1].data()))));
    o += flatter::kLanePrefixes.size[s1];
    open = ((high >> 15) & 1u) != 0;
    p += 16;
    if (n - p < 64) break;
    high = (high >> 16) | HighBits(in + p + 48, limit) << 48;
  }
  return p;
}

// Decodes p[q ...] sixteen payload bytes per step while sixteen are left. In a step
// the bytes above A are taken as length bytes, and a lane is a data byte when a
// chunk begun before it reaches it: the chunk that runs on from the step before
// (`carry`, its bytes left at the step's start) or one whose length byte lies
// earlier in the step (a prefix maximum of the chunk ends). That is the payload's
// own reading exactly when no byte above A falls inside a chunk; a step where one
// does (never in encoder output) ends the steps. Every step is sixteen bytes, so
// no load waits for the step before; only the carry does. The kept lanes are
// packed into the output by byte shuffles, eight lanes at a time; o never gets
// ahead of q, so the two eight-byte stores stay within the sixteen bytes at q.
// On return q is at the start of an item: the chunk that runs on is finished, or
// `runsPast` is set when it would run past the end of the payload.
__attribute__((target("ssse3"))) std::size_t DecodeStepsSsse3(const std::uint8_t* p, std::size_t q, std::size_t t,
                                                              unsigned x, std::uint8_t* out, std::size_t& outAt,
                                                              bool& runsPast) {
  std::size_t o = outAt;  // kept in a register: the byte stores could alias outAt
  const __m128i limit = _mm_set1_epi8(static_cast<char>(x));
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i lanePlus1 = _mm_add_epi8(lane, _mm_set1_epi8(1));
  // exclusive end of a chunk whose length byte F sits at lane j: j + (F - A) + 1
  const __m128i endBase = _mm_sub_epi8(lane, _mm_set1_epi8(static_cast<char>(x - 2)));
  unsigned carry = 0;  // at most 128
  while (t - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), v);  // length bytes
    const auto highBits = static_cast<unsigned>(_mm_movemask_epi8(high));
    if ((highBits | carry) == 0) {  // sixteen literal bytes
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
      o += 16;
      q += 16;
      continue;
    }
    const __m128i ends = _mm_and_si128(high, _mm_add_epi8(v, endBase));  // at most 15 + 128 + 1
    __m128i reach = _mm_max_epu8(ends, _mm_slli_si128(ends, 1));
    reach = _mm_max_epu8(reach, _mm_slli_si128(reach, 2));
    reach = _mm_max_epu8(reach, _mm_slli_si128(reach, 4));
    reach = _mm_max_epu8(reach, _mm_slli_si128(reach, 8));
    const auto furthest = static_cast<unsigned>(_mm_extract_epi16(reach, 7)) >> 8;
    const __m128i carried = _mm_set1_epi8(static_cast<char>(carry));
    // furthest end of the chunks before each lane
    reach = _mm_max_epu8(_mm_slli_si128(reach, 1), carried);
    const __m128i data = _mm_cmpeq_epi8(_mm_max_epu8(reach, lanePlus1), reach);
    if ((static_cast<unsigned>(_mm_movemask_epi8(data)) & highBits) != 0) break;
    const unsigned end = std::max(furthest, carry);
    carry = end > 16 ? end - 16 : 0;
    const unsigned keep = ~highBits & 0xFFFFu;
    const __m128i values = _mm_add_epi8(v, _mm_and_si128(data, limit));  // data bytes + X
    o = flatter::StoreKeptLanes(out, o, values, keep);
    q += 16;
  }
  if (carry > t - q) {
    runsPast = true;
  } else {
    for (; carry > 0; --carry) out[o++] = static_cast<std::uint8_t>(p[q++] + x);  // the chunk that runs on
  }
  outAt = o;
  return q;
}
#endif

}  // namespace

Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag) { return EncodeFlatterX(bytes, tag, 0); }

Bytes EncodeFlatterX(ByteSpan bytes, FormatType tag, std::size_t room) {
  const unsigned x = ThresholdOf(tag);
  const std::size_t maxChunk = 256 - x;
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // High and low bytes alternating is the worst case: one length byte per two input
  // bytes; the vector copies need sixteen bytes of room beyond.
  Bytes payload = LargeBytes(room + n + n / 2 + 1 + 16);
  std::uint8_t* out = payload.data() + room;
  std::size_t o = 0;
  std::size_t p = 0;
#if ZELVO_FLATTER_X86
  const bool steps = flatter::HasSsse3();
#endif
  while (p < n) {
#if ZELVO_FLATTER_X86
    if (steps) {
      bool open = false;
      p = EncodeStepsSsse3(in, p, n, x, out, o, open);
      if (open) {  // the rest of a run whose length byte is written
        const std::size_t runEnd = flatter::FindBelow(in, p, n, x);
        flatter::CopyShifted(in + p, runEnd - p, n - p, static_cast<std::uint8_t>(256 - x), out + o);
        o += runEnd - p;
        p = runEnd;
      }
      if (p == n) break;
    }
#endif
    const std::size_t runStart = flatter::CopyBelow(in, p, n, x, out, o);  // literal stretch
    const std::size_t runEnd = flatter::FindBelow(in, runStart, n, x);
    for (std::size_t c = runStart; c < runEnd;) {
      const std::size_t len = std::min(runEnd - c, maxChunk);
      out[o++] = static_cast<std::uint8_t>(x - 1 + len);                                      // length byte A + L
      flatter::CopyShifted(in + c, len, n - c, static_cast<std::uint8_t>(256 - x), out + o);  // data bytes - X
      o += len;
      c += len;
    }
    p = runEnd;
  }
  payload.resize(room + o);
  return payload;
}

DecodeResult DecodeFlatterX(ByteSpan payload, FormatType tag) {
  const unsigned x = ThresholdOf(tag);
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // Every payload byte gives at most one output byte, and the output never gets
  // ahead of the payload, so a vector store at o reaches no further than one at q.
  Bytes outBytes = LargeBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
#if ZELVO_FLATTER_X86
  const bool steps = flatter::HasSsse3();
#endif
  while (q < t) {
#if ZELVO_FLATTER_X86
    if (steps) {
      bool runsPast = false;
      q = DecodeStepsSsse3(p, q, t, x, out, o, runsPast);
      if (runsPast) return DecodeResult::BadPayload("a chunk runs past the end of the payload");
      if (q == t) break;
    }
#endif
    q = flatter::CopyBelow(p, q, t, x, out, o);  // literal stretch
    if (q == t) break;
    const std::size_t len = p[q] - (x - 1);  // length byte A + L
    ++q;
    if (len > t - q) return DecodeResult::BadPayload("a chunk runs past the end of the payload");
    flatter::CopyShifted(p + q, len, t - q, static_cast<std::uint8_t>(x), out + o);  // data bytes + X
    o += len;
    q += len;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
