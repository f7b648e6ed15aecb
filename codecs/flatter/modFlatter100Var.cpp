/*
 * Splits a byte into a remainder below 100 and a variable-length code saying whether 0, 100 or 200
 * was taken off. The payload is a 4-byte count, the remainders, then the code bits. The decoder
 * reads remainders and codes in step, because the remainder decides how many code bits follow.
 */
#include "codecs/flatter/modFlatter100Var.h"

#include <cstring>

#include "core/BitIO.h"
#include "core/ByteIO.h"

namespace zelvo {

Bytes EncodeFlatter100Var(ByteSpan bytes) {
  const std::size_t n = bytes.size();
  // At most two code bits per byte.
  Bytes payload(4 + n + (2 * n + 7) / 8);
  WriteLE32(payload.data(), static_cast<std::uint32_t>(n));  // n (32-bit signed)
  std::uint8_t* stored = payload.data() + 4;                 // stored bytes
  BitIO codes;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = bytes[i];
    if (v < 100) {
      stored[i] = v;
      codes.Save(0, 1);
    } else if (v < 156) {
      // 130 is stored as 30 with bits 1 then 0; the second bit is needed because 230 is stored as
      // 30 too.
      stored[i] = static_cast<std::uint8_t>(v - 100);
      codes.Save(1, 2);
    } else if (v < 200) {
      stored[i] = static_cast<std::uint8_t>(v - 100);
      // Remainders 56 to 99 can't come from 200 or above (255 gives 55), so one bit is enough: 170
      // becomes 70 with a single 1.
      codes.Save(1, 1);
    } else {
      stored[i] = static_cast<std::uint8_t>(v - 200);
      codes.Save(3, 2);
    }
  }
  const Bytes stream = codes.Content();
  if (!stream.empty()) std::memcpy(payload.data() + 4 + n, stream.data(), stream.size());  // code bit stream
  payload.resize(4 + n + stream.size());
  return payload;
}

DecodeResult DecodeFlatter100Var(ByteSpan payload) {
  if (payload.size() < 4) return DecodeResult::Bad("the payload is shorter than its byte count");
  const std::int32_t count = ReadLE32Signed(payload, 0);  // n (32-bit signed)
  if (count < 0) return DecodeResult::Bad("the byte count is negative");
  const auto n = static_cast<std::size_t>(count);
  if (n > payload.size() - 4) return DecodeResult::Bad("the byte count exceeds the payload");
  const ByteSpan stored = payload.subspan(4, n);  // stored bytes
  BitIO codes;
  codes.SetContent(payload.subspan(4 + n));  // code bit stream
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t s = stored[i];
    unsigned add = 0;
    if (s > 55) {
      if (codes.Load(1) != 0) add = 100;
    } else if (codes.Load(1) != 0) {
      add = codes.Load(1) != 0 ? 200 : 100;
    }
    out[i] = static_cast<std::uint8_t>(s + add);  // wraps modulo 256 for stored bytes above 155
  }
  DecodeResult result = DecodeResult::Ok(std::move(out));
  // Running out of code bits doesn't fail the decode; it is only reported beside the bytes.
  result.streamExhausted = codes.Exhausted();
  return result;
}

}  // namespace zelvo
