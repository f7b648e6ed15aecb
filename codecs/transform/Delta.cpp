// Delta (type 61) and XOR (type 62) over W-byte elements at a distance of D
// elements.
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"

namespace zelvo {

namespace {

using transform::LoadElement;
using transform::Split;
using transform::StoreElement;

// (-1)^j C(k, j) for j = 0 .. k: the weights of e_(i - jD) in a residue of order k.
constexpr std::array<std::array<std::int64_t, 5>, 5> kWeights{{
    {1, 0, 0, 0, 0},
    {1, -1, 0, 0, 0},
    {1, -2, 1, 0, 0},
    {1, -3, 3, -1, 0},
    {1, -4, 6, -4, 1},
}};

// Elements [from, n): r_i = sum_j w_j e_(i - jD), elements before the start 0.
// Past the first K * D elements every term exists, and the loop has no branch
// (so that the compiler can make it a vector loop); the sums are taken in at
// least 32 unsigned bits and cut to W bytes.
template <class T, bool Big, unsigned K>
void DeltaEncodePlain(const std::uint8_t* in, std::size_t n, std::size_t d, std::size_t from, std::uint8_t* out) {
  using Sum = std::conditional_t<(sizeof(T) < 4), std::uint32_t, T>;
  constexpr std::size_t w = sizeof(T);
  const std::size_t full = std::max(from, std::min(n, K * d));
  for (std::size_t i = from; i < full; ++i) {
    Sum r = LoadElement<T, Big>(in + i * w);
    for (unsigned j = 1; j <= K; ++j)
      if (i >= j * d)
        r += static_cast<Sum>(kWeights[K][j]) * static_cast<Sum>(LoadElement<T, Big>(in + (i - j * d) * w));
    StoreElement<T, Big>(out + i * w, static_cast<T>(r));
  }
  for (std::size_t i = full; i < n; ++i) {
    Sum r = LoadElement<T, Big>(in + i * w);
    for (unsigned j = 1; j <= K; ++j)
      r += static_cast<Sum>(kWeights[K][j]) * static_cast<Sum>(LoadElement<T, Big>(in + (i - j * d) * w));
    StoreElement<T, Big>(out + i * w, static_cast<T>(r));
  }
}

// Elements [from, n): e_i = r_i - sum_(j >= 1) w_j e_(i - jD), from the elements
// already decoded.
template <class T, bool Big, unsigned K>
void DeltaDecodePlain(const std::uint8_t* in, std::size_t n, std::size_t d, std::size_t from, std::uint8_t* out) {
  constexpr std::size_t w = sizeof(T);
  for (std::size_t i = from; i < n; ++i) {
    std::uint64_t e = LoadElement<T, Big>(in + i * w);
    for (unsigned j = 1; j <= K; ++j)
      if (i >= j * d) e -= static_cast<std::uint64_t>(kWeights[K][j]) * LoadElement<T, Big>(out + (i - j * d) * w);
    StoreElement<T, Big>(out + i * w, static_cast<T>(e));
  }
}

template <bool Decode, class T, bool Big>
void DeltaPlainOfOrder(unsigned order, const std::uint8_t* in, std::size_t n, std::size_t d, std::size_t from,
                       std::uint8_t* out) {
  switch (order) {
    case 1:
      return Decode ? DeltaDecodePlain<T, Big, 1>(in, n, d, from, out)
                    : DeltaEncodePlain<T, Big, 1>(in, n, d, from, out);
    case 2:
      return Decode ? DeltaDecodePlain<T, Big, 2>(in, n, d, from, out)
                    : DeltaEncodePlain<T, Big, 2>(in, n, d, from, out);
    case 3:
      return Decode ? DeltaDecodePlain<T, Big, 3>(in, n, d, from, out)
                    : DeltaEncodePlain<T, Big, 3>(in, n, d, from, out);
    default:
      return Decode ? DeltaDecodePlain<T, Big, 4>(in, n, d, from, out)
                    : DeltaEncodePlain<T, Big, 4>(in, n, d, from, out);
  }
}

template <bool Decode, class T>
void DeltaPlainOfType(const TransformParams& p, const std::uint8_t* in, std::size_t n, std::size_t from,
                      std::uint8_t* out) {
  if (p.bigEndian != 0)
    DeltaPlainOfOrder<Decode, T, true>(p.order, in, n, p.distance, from, out);
  else
    DeltaPlainOfOrder<Decode, T, false>(p.order, in, n, p.distance, from, out);
}

// Elements [0, n) of either direction; `Vector` false keeps to the plain loops.
template <bool Decode, bool Vector = true>
void Delta(const TransformParams& p, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::size_t from = 0;
#if ZELVO_X86_INTRINSICS
  if (Vector && Decode && p.order > 1 && transform::simd::VectorLoops()) {
    const std::size_t stride = static_cast<std::size_t>(p.distance) * p.width;
    if (stride == 1) {
      from = transform::simd::DeltaDecodeBytes(in, n, p.order, out);
    } else {
      if (stride >= 16) Delta<true, false>(p, in, std::min<std::size_t>(n, std::size_t{p.order} * p.distance), out);
      from = transform::simd::DeltaDecodeOrder(in, n * p.width, stride, p.width, p.order, p.bigEndian != 0, out) /
             p.width;
    }
  }
  if (Vector && p.order == 1 && transform::simd::VectorLoops()) {
    const std::size_t stride = static_cast<std::size_t>(p.distance) * p.width;
    from = (Decode ? transform::simd::DeltaDecode(in, n * p.width, stride, p.width, p.bigEndian != 0, out)
                   : transform::simd::DeltaEncode(in, n * p.width, stride, p.width, p.bigEndian != 0, out)) /
           p.width;
  }
#endif
  switch (p.width) {
    case 1:
      return DeltaPlainOfType<Decode, std::uint8_t>(p, in, n, from, out);
    case 2:
      return DeltaPlainOfType<Decode, std::uint16_t>(p, in, n, from, out);
    case 4:
      return DeltaPlainOfType<Decode, std::uint32_t>(p, in, n, from, out);
    default:
      return DeltaPlainOfType<Decode, std::uint64_t>(p, in, n, from, out);
  }
}

// XOR is the same at every byte of an element: r_j = b_j XOR b_(j - S) over the
// body's bytes, S = D * W.
template <bool Decode>
void Xor(const std::uint8_t* in, std::size_t length, std::size_t stride, std::uint8_t* out) {
  std::size_t j = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops())
    j = Decode ? transform::simd::XorDecode(in, length, stride, out)
               : transform::simd::XorEncode(in, length, stride, out);
#endif
  for (; j < length; ++j) {
    const std::uint8_t before = j < stride ? 0 : (Decode ? out[j - stride] : in[j - stride]);
    out[j] = static_cast<std::uint8_t>(in[j] ^ before);
  }
}

template <std::uint8_t Type>
void EncodeElements(ByteSpan input, const TransformParams& params, std::size_t room, ByteSink& out) {
  const TransformParams p = transform::CheckedEncodeParams(Type, input, params);
  const Split split = transform::SplitInput(input.size(), p.headerLength, p.width);
  std::uint8_t* body = transform::StartPayload(input, p, 0, split, split.elements * p.width, room, out);
  const std::uint8_t* in = input.data() + split.head;
  if constexpr (Type == kDeltaType)
    Delta<false>(p, in, split.elements, body);
  else
    Xor<false>(in, split.elements * p.width, static_cast<std::size_t>(p.distance) * p.width, body);
}

// Output bytes made per block in place, beside the elements they are made from.
constexpr std::size_t kInPlaceBlock = std::size_t{64} << 10;

template <std::uint8_t Type>
void EncodeElementsInPlace(MutableByteSpan payload, const TransformParams& params) {
  const ByteSpan input = ByteSpan(payload).subspan(kTransformHeaderLength);
  const TransformParams p = transform::CheckedEncodeParams(Type, input, params);
  const Split split = transform::SplitInput(input.size(), p.headerLength, p.width);
  transform::WriteHeader(payload.data(), p, 0, split.head);
  std::uint8_t* body = payload.data() + kTransformHeaderLength + split.head;
  const std::size_t w = p.width;
  // A block of elements [a, e) needs the `history` elements before it as they
  // were: residues are taken from the start of those, and the first `history`
  // of them (made as if nothing stood before) are dropped.
  const std::size_t history = (Type == kDeltaType ? std::size_t{p.order} : 1) * p.distance;
  const std::size_t block = std::max<std::size_t>(1, kInPlaceBlock / w);
  Bytes scratch(std::min(split.elements, block + history) * w);
  for (std::size_t e = split.elements; e > 0;) {
    const std::size_t a = e > block ? e - block : 0;
    const std::size_t from = a > history ? a - history : 0;
    const std::uint8_t* in = body + from * w;
    if constexpr (Type == kDeltaType)
      Delta<false>(p, in, e - from, scratch.data());
    else
      Xor<false>(in, (e - from) * w, static_cast<std::size_t>(p.distance) * w, scratch.data());
    std::memcpy(body + a * w, scratch.data() + (a - from) * w, (e - a) * w);
    e = a;
  }
}

template <std::uint8_t Type>
DecodeResult DecodeElements(ByteSpan payload, ByteSink& out) {
  return transform::DecodeBody(
      Type, payload, transform::SameLengthBody, [](const transform::Header& header, std::size_t n, std::uint8_t* o) {
        const TransformParams& p = header.params;
        if constexpr (Type == kDeltaType)
          Delta<true>(p, header.rest.data(), n, o);
        else
          Xor<true>(header.rest.data(), n * p.width, static_cast<std::size_t>(p.distance) * p.width, o);
      },
      out);
}

}  // namespace

void EncodeDeltaInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out) {
  EncodeElements<kDeltaType>(input, p, room, out);
}
void EncodeXorInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out) {
  EncodeElements<kXorType>(input, p, room, out);
}
void EncodeDeltaInPlace(MutableByteSpan payload, const TransformParams& p) {
  EncodeElementsInPlace<kDeltaType>(payload, p);
}
void EncodeXorInPlace(MutableByteSpan payload, const TransformParams& p) { EncodeElementsInPlace<kXorType>(payload, p); }
DecodeResult DecodeDeltaInto(ByteSpan payload, ByteSink& out) { return DecodeElements<kDeltaType>(payload, out); }
DecodeResult DecodeXorInto(ByteSpan payload, ByteSink& out) { return DecodeElements<kXorType>(payload, out); }

}  // namespace zelvo
