#include "codecs/flatter/Eliminator128X.h"

#include <algorithm>
#include <array>

#include "codecs/flatter/FlatterBlocks.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

constexpr std::size_t kGroupInput = 8;
constexpr std::size_t kGroupPayload = 9;
constexpr std::uint8_t kLengthStep = 127;

// The length L: floor(L / 127) bytes 7F, then L mod 127. Returns the new position.
inline std::size_t WriteLength(std::uint8_t* out, std::size_t o, std::size_t length) {
  const std::size_t steps = length / kLengthStep;
  std::memset(out + o, kLengthStep, steps);
  o += steps;
  out[o++] = static_cast<std::uint8_t>(length % kLengthStep);
  return o;
}

inline std::size_t WriteRun(std::uint8_t* out, std::size_t o, const std::uint8_t* in, std::size_t length) {
  o = WriteLength(out, o, length);   // run length
  std::memcpy(out + o, in, length);  // run bytes
  return o + length;
}

// Byte j of entry f is 0x80 when bit j of f is set: the top bits a group's flag
// (shifted up by one, bit 0 for the opening byte) puts back.
constexpr std::array<std::uint64_t, 256> kTopBits = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned f = 0; f < 256; ++f)
    for (unsigned j = 0; j < 8; ++j)
      if (((f >> j) & 1u) != 0) table[f] |= std::uint64_t{0x80} << (8 * j);
  return table;
}();

#if ZELVO_FLATTER_X86
inline std::uint64_t HighBits16(const std::uint8_t* in) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))));
}

// Windows of 64 input bytes while 80 are left: the high bits of a window are
// computed once and each group opens at the first high bit at or after the end
// of the previous group, so finding the groups takes bit operations only. Groups
// opening in the first 48 bytes are written here; a window advances by 48 bytes or
// to the end of its last group, and the literal stretch since `s` stays pending
// across windows without a group. Short runs are copied sixteen bytes at a time;
// those stores reach at most fifteen bytes past the run, seven past the group that
// follows it, and the at least 24 input bytes still to come overwrite them.
std::size_t EncodeWindows(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& o, std::size_t& s) {
  constexpr unsigned kOpen = 48;
  std::size_t i = 0;
  while (n - i >= 80) {
    const std::uint64_t high = HighBits16(in + i) | HighBits16(in + i + 16) << 16 | HighBits16(in + i + 32) << 32 |
                               HighBits16(in + i + 48) << 48;
    if (high == 0) {  // 64 more bytes of the pending literal stretch
      i += 64;
      continue;
    }
    unsigned e = 0;  // first window byte not yet taken
    for (std::uint64_t rest = high; rest != 0; rest = high & (~std::uint64_t{0} << e)) {
      const auto r = static_cast<unsigned>(std::countr_zero(rest));
      if (r >= kOpen) break;
      const std::size_t at = i + r;
      const std::size_t length = at - s;
      if (length < kLengthStep) {
        out[o] = static_cast<std::uint8_t>(length);  // run length
        ++o;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s)));  // run bytes
        for (std::size_t k = 16; k < length; k += 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + k),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s + k)));
        o += length;
      } else {
        o = WriteRun(out, o, in + s, length);
      }
      const std::uint64_t group = flatter::Load64(in + at);
      out[o] = static_cast<std::uint8_t>((high >> (r + 1)) & 0x7Fu);  // flag byte
      flatter::Store64(out + o + 1, group & 0x7F7F7F7F7F7F7F7Full);   // g[0] - 128, g[1 ... 7] lowered
      o += kGroupPayload;
      e = r + static_cast<unsigned>(kGroupInput);
      s = at + kGroupInput;
    }
    i += std::max(e, kOpen);
  }
  return i;
}
#endif

}  // namespace

Bytes EncodeEliminator128X(ByteSpan bytes) { return EncodeEliminator128X(bytes, 0); }

Bytes EncodeEliminator128X(ByteSpan bytes, std::size_t room) {
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // Groups cost one flag byte per 8 input bytes and at most one length byte before
  // each; runs one byte per 127 of their bytes on top.
  Bytes payload = LargeBytes(room + n + n / 4 + n / kLengthStep + 2);
  std::uint8_t* out = payload.data() + room;
  std::size_t o = 0;
  std::size_t s = 0;  // start of the pending literal stretch
  std::size_t i = 0;
#if ZELVO_FLATTER_X86
  i = EncodeWindows(in, n, out, o, s);
#endif
  while (n - i >= kGroupInput) {
    // the next high byte that still has seven bytes after it
    i = flatter::FindAtOrAbove(in, i, n - (kGroupInput - 1), 0x80);
    if (i == n - (kGroupInput - 1)) break;
    o = WriteRun(out, o, in + s, i - s);
    const std::uint64_t group = flatter::Load64(in + i);
    // bit 7 of bytes 1 ... 7 to bit 0 of each byte, then gathered into bits 56 ... 62
    const std::uint64_t tops = (group >> 15) & 0x0001010101010101ull;
    out[o] = static_cast<std::uint8_t>((tops * 0x0102040810204080ull) >> 56);  // flag byte
    flatter::Store64(out + o + 1, group & 0x7F7F7F7F7F7F7F7Full);              // g[0] - 128, g[1 ... 7] lowered
    o += kGroupPayload;
    i += kGroupInput;
    s = i;
  }
  if (s < n) o = WriteRun(out, o, in + s, n - s);  // final run, may hold high bytes
  payload.resize(room + o);
  return payload;
}

DecodeResult DecodeEliminator128X(ByteSpan payload) {
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // A run of L bytes costs at least L + 1 payload bytes, a group 9 for 8.
  Bytes outBytes = LargeBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  for (;;) {
    // A run below 127 bytes and the group after it, while a window of kFastRoom
    // payload bytes is left: short runs are copied without a branch on their length,
    // so the next item's position waits only for its length byte. The copy reads and
    // writes at most 126 bytes (32 for a shorter run) from q + 1 and o, the group
    // ends before q + 1 + 126 + 9, and o never gets ahead of q: all of it lies inside
    // both buffers.
    constexpr std::size_t kFastRoom = 1 + 126 + kGroupPayload;
    while (t - q >= kFastRoom) {
      const std::size_t length = p[q];  // run length
      if (length >= kLengthStep) break;  // longer runs, and bytes above 127 (never written)
      const std::uint8_t* run = p + q + 1;
      std::uint8_t* dst = out + o;
      // run bytes: 32 at once whatever the length (a fixed-size copy), the rest of a
      // longer run after them
      std::uint8_t piece[32];
      std::memcpy(piece, run, sizeof piece);
      std::memcpy(dst, piece, sizeof piece);
      if (length > sizeof piece) std::memcpy(dst + sizeof piece, run + sizeof piece, length - sizeof piece);
      o += length;
      q += 1 + length;
      const unsigned flag = p[q];  // flag byte
      flatter::Store64(out + o, flatter::Load64(p + q + 1) ^ kTopBits[((flag << 1) | 1u) & 0xFFu]);
      o += kGroupInput;
      q += kGroupPayload;
    }
    if (q >= t) break;
    std::size_t length = 0;  // run length
    std::uint8_t x = kLengthStep;
    while (x == kLengthStep) {
      if (q == t) return DecodeResult::BadPayload("a run length runs past the end of the payload");
      x = p[q++];
      length += x;
    }
    if (length > t - q) return DecodeResult::BadPayload("a literal run runs past the end of the payload");
    std::memcpy(out + o, p + q, length);  // run bytes
    o += length;
    q += length;
    if (q == t) break;
    if (t - q < kGroupPayload) return DecodeResult::BadPayload("a group runs past the end of the payload");
    const unsigned flag = p[q];  // flag byte
    // adding 128 modulo 256 flips bit 7: g[0] always, g[j+1] when flag bit j is set
    flatter::Store64(out + o, flatter::Load64(p + q + 1) ^ kTopBits[((flag << 1) | 1u) & 0xFFu]);
    o += kGroupInput;
    q += kGroupPayload;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
