#include "codecs/flatter/modEliminator128X.h"

#include <cstring>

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

}  // namespace

Bytes EncodeEliminator128X(ByteSpan bytes) {
  const std::uint8_t* in = bytes.data();
  const std::size_t n = bytes.size();
  // Groups cost one flag byte per 8 input bytes and at most one length byte before
  // each; runs one byte per 127 of their bytes on top.
  Bytes payload(n + n / 4 + n / kLengthStep + 2);
  std::uint8_t* out = payload.data();
  std::size_t o = 0;
  std::size_t s = 0;  // start of the pending literal stretch
  std::size_t i = 0;
  while (n - i >= kGroupInput) {
    if (in[i] < 0x80) {
      ++i;
      continue;
    }
    o = WriteRun(out, o, in + s, i - s);
    unsigned flag = 0;
    out[o + 1] = static_cast<std::uint8_t>(in[i] & 0x7F);  // g[0] - 128
    for (std::size_t j = 0; j < kGroupInput - 1; ++j) {
      const std::uint8_t v = in[i + 1 + j];
      flag |= static_cast<unsigned>(v >> 7) << j;
      out[o + 2 + j] = static_cast<std::uint8_t>(v & 0x7F);  // g[j+1], lowered when flagged
    }
    out[o] = static_cast<std::uint8_t>(flag);  // flag byte
    o += kGroupPayload;
    i += kGroupInput;
    s = i;
  }
  if (s < n) o = WriteRun(out, o, in + s, n - s);  // final run, may hold high bytes
  payload.resize(o);
  return payload;
}

DecodeResult DecodeEliminator128X(ByteSpan payload) {
  const std::uint8_t* p = payload.data();
  const std::size_t t = payload.size();
  // A run of L bytes costs at least L + 1 payload bytes, a group 9 for 8.
  Bytes outBytes(t);
  std::uint8_t* out = outBytes.data();
  std::size_t o = 0;
  std::size_t q = 0;
  while (q < t) {
    std::size_t length = 0;  // run length
    std::uint8_t x = kLengthStep;
    while (x == kLengthStep) {
      if (q == t) return DecodeResult::Bad("a run length runs past the end of the payload");
      x = p[q++];
      length += x;
    }
    if (length > t - q) return DecodeResult::Bad("a literal run runs past the end of the payload");
    std::memcpy(out + o, p + q, length);  // run bytes
    o += length;
    q += length;
    if (q == t) break;
    if (t - q < kGroupPayload) return DecodeResult::Bad("a group runs past the end of the payload");
    const unsigned flag = p[q];                           // flag byte
    out[o] = static_cast<std::uint8_t>(p[q + 1] + 0x80);  // g[0]
    for (std::size_t j = 0; j < kGroupInput - 1; ++j)
      out[o + 1 + j] = static_cast<std::uint8_t>(p[q + 2 + j] + (((flag >> j) & 1u) << 7));  // g[j+1]
    o += kGroupInput;
    q += kGroupPayload;
  }
  outBytes.resize(o);
  return DecodeResult::Ok(std::move(outBytes));
}

}  // namespace zelvo
