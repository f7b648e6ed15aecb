// Bit planes (type 63): 8W planes of ceil(N/8) bytes, plane b holding bit b of
// every element, eight elements to a byte.
#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"

namespace zelvo {

namespace {

using transform::Split;

// The 8 x 8 bit matrix in a word, byte t as row t and bit r as column r, turned
// about its diagonal: bit 8t + r goes to bit 8r + t. Its own inverse.
inline std::uint64_t TransposeBits(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  x ^= t ^ (t << 28);
  return x;
}

std::size_t PlaneLength(std::size_t n) { return (n + 7) / 8; }

void EncodePlanes(const std::uint8_t* in, std::size_t n, std::size_t width, std::size_t from, std::uint8_t* planes) {
  const std::size_t planeLength = PlaneLength(n);
  for (std::size_t g = from; g < planeLength; ++g) {
    const std::size_t count = n - 8 * g < 8 ? n - 8 * g : 8;
    const std::uint8_t* group = in + 8 * g * width;
    for (std::size_t q = 0; q < width; ++q) {
      std::uint64_t x = 0;
      for (std::size_t t = 0; t < count; ++t) x |= static_cast<std::uint64_t>(group[t * width + q]) << (8 * t);
      const std::uint64_t y = TransposeBits(x);
      for (std::size_t r = 0; r < 8; ++r)
        planes[(8 * q + r) * planeLength + g] = static_cast<std::uint8_t>(y >> (8 * r));
    }
  }
}

void DecodePlanes(const std::uint8_t* planes, std::size_t n, std::size_t width, std::size_t from, std::uint8_t* out) {
  const std::size_t planeLength = PlaneLength(n);
  for (std::size_t g = from; g < planeLength; ++g) {
    const std::size_t count = n - 8 * g < 8 ? n - 8 * g : 8;
    std::uint8_t* group = out + 8 * g * width;
    for (std::size_t q = 0; q < width; ++q) {
      std::uint64_t x = 0;
      for (std::size_t r = 0; r < 8; ++r)
        x |= static_cast<std::uint64_t>(planes[(8 * q + r) * planeLength + g]) << (8 * r);
      const std::uint64_t y = TransposeBits(x);
      for (std::size_t t = 0; t < count; ++t) group[t * width + q] = static_cast<std::uint8_t>(y >> (8 * t));
    }
  }
}

}  // namespace

void EncodeBitPlanesInto(ByteSpan input, const TransformParams& params, std::size_t room, ByteSink& out) {
  const TransformParams p = transform::CheckedEncodeParams(kBitPlanesType, input, params);
  const Split split = transform::SplitInput(input.size(), p.headerLength, p.width);
  const std::size_t body = 8 * p.width * PlaneLength(split.elements);
  std::uint8_t* planes =
      transform::StartPayload(input, p, static_cast<std::uint8_t>(split.elements % 8), split, body, room, out);
  const std::uint8_t* in = input.data() + split.head;
  std::size_t done = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops())
    done = transform::simd::BitPlanesEncode(in, split.elements, p.width, PlaneLength(split.elements), planes);
#endif
  EncodePlanes(in, split.elements, p.width, done, planes);
}

DecodeResult DecodeBitPlanesInto(ByteSpan payload, ByteSink& out) {
  // The header's check leaves tail < W, and byte 3 zero when there are no planes.
  const auto shape = [](const transform::Header& header) {
    const std::size_t planeBytes = 8 * header.params.width;
    const std::size_t planeLength = header.rest.size() / planeBytes;
    const std::size_t n = header.byte3 == 0 ? 8 * planeLength : 8 * (planeLength - 1) + header.byte3;
    return transform::BodyShape{n, planeBytes * planeLength};
  };
  return transform::DecodeBody(
      kBitPlanesType, payload, shape, [](const transform::Header& header, std::size_t n, std::uint8_t* o) {
        const std::size_t width = header.params.width;
        std::size_t done = 0;
#if ZELVO_X86_INTRINSICS
        if (transform::simd::VectorLoops())
          done = transform::simd::BitPlanesDecode(header.rest.data(), n, width, header.rest.size() / (8 * width), o);
#endif
        DecodePlanes(header.rest.data(), n, width, done, o);
      },
      out);
}

}  // namespace zelvo
