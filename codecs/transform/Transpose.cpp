// Transpose (type 60): the body is W planes of N bytes, plane k holding byte k of
// every element in element order.
#include <algorithm>

#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"

namespace zelvo {

namespace {

using transform::Split;

// Elements are taken in blocks so that the W planes' write positions and the
// block's reads stay in the first-level cache together.
constexpr std::size_t kBlock = 256;

void EncodePlanes(const std::uint8_t* in, std::size_t n, std::size_t width, std::size_t from, std::uint8_t* planes) {
  for (std::size_t i0 = from; i0 < n; i0 += kBlock) {
    const std::size_t i1 = std::min(n, i0 + kBlock);
    for (std::size_t k = 0; k < width; ++k) {
      std::uint8_t* plane = planes + k * n;
      for (std::size_t i = i0; i < i1; ++i) plane[i] = in[i * width + k];
    }
  }
}

void DecodePlanes(const std::uint8_t* planes, std::size_t n, std::size_t width, std::size_t from, std::uint8_t* out) {
  for (std::size_t i0 = from; i0 < n; i0 += kBlock) {
    const std::size_t i1 = std::min(n, i0 + kBlock);
    for (std::size_t k = 0; k < width; ++k) {
      const std::uint8_t* plane = planes + k * n;
      for (std::size_t i = i0; i < i1; ++i) out[i * width + k] = plane[i];
    }
  }
}

}  // namespace

void EncodeTransposeInto(ByteSpan input, const TransformParams& params, std::size_t room, ByteSink& out) {
  const TransformParams p = transform::CheckedEncodeParams(kTransposeType, input, params);
  const Split split = transform::SplitInput(input.size(), p.headerLength, p.width);
  const std::size_t body = split.elements * p.width;
  std::uint8_t* planes = transform::StartPayload(input, p, 0, split, body, room, out);
  const std::uint8_t* in = input.data() + split.head;
  std::size_t done = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops()) done = transform::simd::TransposeEncode(in, split.elements, p.width, planes);
#endif
  EncodePlanes(in, split.elements, p.width, done, planes);
}

DecodeResult DecodeTransposeInto(ByteSpan payload, ByteSink& out) {
  return transform::DecodeBody(kTransposeType, payload, transform::SameLengthBody,
                               [](const transform::Header& header, std::size_t n, std::uint8_t* o) {
                                 const std::size_t width = header.params.width;
                                 std::size_t done = 0;
#if ZELVO_X86_INTRINSICS
                                 if (transform::simd::VectorLoops())
                                   done = transform::simd::TransposeDecode(header.rest.data(), n, width, o);
#endif
                                 DecodePlanes(header.rest.data(), n, width, done, o);
                               },
                               out);
}

}  // namespace zelvo
