// Grid (type 64): W-byte samples in rows of R, each replaced by its difference
// from a prediction made of its left, upper and upper-left neighbours.
#include <algorithm>
#include <cstdlib>

#include "codecs/transform/TransformLayout.h"
#include "codecs/transform/TransformSimd.h"

namespace zelvo {

namespace {

using transform::LoadElement;
using transform::Split;
using transform::StoreElement;

template <GridPredictor P>
inline std::uint64_t Predict(std::uint64_t left, std::uint64_t up, std::uint64_t upperLeft) {
  if constexpr (P == GridPredictor::Left) return left;
  if constexpr (P == GridPredictor::Up) return up;
  if constexpr (P == GridPredictor::Average) return (left & up) + ((left ^ up) >> 1);
  if constexpr (P == GridPredictor::Gradient) return left + up - upperLeft;
  if constexpr (P == GridPredictor::Paeth) {
    const auto a = static_cast<std::int64_t>(left);
    const auto b = static_cast<std::int64_t>(up);
    const auto c = static_cast<std::int64_t>(upperLeft);
    const std::int64_t pa = std::llabs(b - c);
    const std::int64_t pb = std::llabs(a - c);
    const std::int64_t pc = std::llabs(a + b - 2 * c);
    // Chosen by masks rather than branches: on real data the choice is close to
    // random and a mispredicted branch costs more than the whole prediction.
    const std::uint64_t takeLeft = 0 - static_cast<std::uint64_t>((pa <= pb) & (pa <= pc));
    const std::uint64_t takeUp = ~takeLeft & (0 - static_cast<std::uint64_t>(pb <= pc));
    return (left & takeLeft) | (up & takeUp) | (upperLeft & ~(takeLeft | takeUp));
  }
}

// Encoding reads the neighbours from the input, decoding from the samples it
// has already made; both walk the grid row by row. A row's first sample has no
// left or upper-left neighbour and the first row no upper ones (all count as 0),
// so that past them the loop has no branch and the compiler can make encoding
// a vector loop.
template <bool Decode, class T, bool Big, GridPredictor P>
void GridRow(const std::uint8_t* x, std::size_t length, const std::uint8_t* above, std::uint8_t* y) {
  constexpr std::size_t w = sizeof(T);
  const std::uint8_t* s = Decode ? y : x;
  const auto apply = [&](std::size_t i, std::uint64_t prediction) {
    const std::uint64_t value = LoadElement<T, Big>(x + i * w);
    StoreElement<T, Big>(y + i * w, static_cast<T>(Decode ? value + prediction : value - prediction));
  };
  std::size_t from = 1;
#if ZELVO_X86_INTRINSICS
  if (!Decode && (P == GridPredictor::Average || P == GridPredictor::Paeth) && w <= 2 &&
      transform::simd::VectorLoops())
    from = transform::simd::GridEncodeRow(x, length, above, w, static_cast<unsigned>(P), Big, y);
#endif
  if (above == nullptr) {
    apply(0, Predict<P>(0, 0, 0));
    for (std::size_t i = from; i < length; ++i) apply(i, Predict<P>(LoadElement<T, Big>(s + (i - 1) * w), 0, 0));
    return;
  }
  apply(0, Predict<P>(0, LoadElement<T, Big>(above), 0));
  for (std::size_t i = from; i < length; ++i)
    apply(i, Predict<P>(LoadElement<T, Big>(s + (i - 1) * w), LoadElement<T, Big>(above + i * w),
                        LoadElement<T, Big>(above + (i - 1) * w)));
}

// Undoing left and gradient along a row is a running sum: e_i = t_i + e_(i - 1)
// with t_i the residue (left), or the residue plus up minus upper left
// (gradient), which the row above gives at once.
template <class T, bool Big, GridPredictor P>
void GridRowSum(const std::uint8_t* x, std::size_t length, const std::uint8_t* above, std::uint8_t* y) {
  constexpr std::size_t w = sizeof(T);
  const std::uint8_t* t = x;
  if (P == GridPredictor::Gradient && above != nullptr) {
    StoreElement<T, Big>(y, static_cast<T>(LoadElement<T, Big>(x) + LoadElement<T, Big>(above)));
    for (std::size_t i = 1; i < length; ++i)
      StoreElement<T, Big>(y + i * w,
                           static_cast<T>(LoadElement<T, Big>(x + i * w) + LoadElement<T, Big>(above + i * w) -
                                          LoadElement<T, Big>(above + (i - 1) * w)));
    t = y;
  }
  std::size_t from = 0;
#if ZELVO_X86_INTRINSICS
  if (transform::simd::VectorLoops()) from = transform::simd::DeltaDecode(t, length * w, w, w, Big, y) / w;
#endif
  if (from == 0 && length > 0) {
    StoreElement<T, Big>(y, LoadElement<T, Big>(t));
    from = 1;
  }
  for (std::size_t i = from; i < length; ++i)
    StoreElement<T, Big>(y + i * w,
                         static_cast<T>(LoadElement<T, Big>(t + i * w) + LoadElement<T, Big>(y + (i - 1) * w)));
}

template <bool Decode, class T, bool Big, GridPredictor P>
void GridOf(const std::uint8_t* in, std::size_t n, std::size_t rowLength, std::uint8_t* out) {
  constexpr std::size_t w = sizeof(T);
  const std::uint8_t* s = Decode ? out : in;
  std::size_t from = 0;
#if ZELVO_X86_INTRINSICS
  // The complete rows in bands decoded as a wavefront; a last partial row row by row.
  if (Decode && (P == GridPredictor::Average || P == GridPredictor::Paeth) && w <= 2 &&
      transform::simd::VectorLoops())
    from = transform::simd::GridDecodeRows(in, n, rowLength, w, static_cast<unsigned>(P), Big, out) * rowLength;
#endif
  for (std::size_t row = from; row < n; row += rowLength) {
    const std::size_t length = std::min(n, row + rowLength) - row;
    const std::uint8_t* above = row == 0 ? nullptr : s + (row - rowLength) * w;
    if constexpr (Decode && (P == GridPredictor::Left || P == GridPredictor::Gradient))
      GridRowSum<T, Big, P>(in + row * w, length, above, out + row * w);
    else
      GridRow<Decode, T, Big, P>(in + row * w, length, above, out + row * w);
  }
}

template <bool Decode, class T, bool Big>
void GridOfPredictor(const TransformParams& p, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  switch (static_cast<GridPredictor>(p.order)) {
    case GridPredictor::Left:
      return GridOf<Decode, T, Big, GridPredictor::Left>(in, n, p.distance, out);
    case GridPredictor::Up:
      return GridOf<Decode, T, Big, GridPredictor::Up>(in, n, p.distance, out);
    case GridPredictor::Average:
      return GridOf<Decode, T, Big, GridPredictor::Average>(in, n, p.distance, out);
    case GridPredictor::Paeth:
      return GridOf<Decode, T, Big, GridPredictor::Paeth>(in, n, p.distance, out);
    case GridPredictor::Gradient:
      return GridOf<Decode, T, Big, GridPredictor::Gradient>(in, n, p.distance, out);
  }
}

template <bool Decode, class T>
void GridOfType(const TransformParams& p, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (p.bigEndian != 0)
    GridOfPredictor<Decode, T, true>(p, in, n, out);
  else
    GridOfPredictor<Decode, T, false>(p, in, n, out);
}

template <bool Decode>
void Grid(const TransformParams& p, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (p.width == 1) return GridOfType<Decode, std::uint8_t>(p, in, n, out);
  if (p.width == 2) return GridOfType<Decode, std::uint16_t>(p, in, n, out);
  GridOfType<Decode, std::uint32_t>(p, in, n, out);
}

}  // namespace

void EncodeGridInto(ByteSpan input, const TransformParams& params, std::size_t room, ByteSink& out) {
  const TransformParams p = transform::CheckedEncodeParams(kGridType, input, params);
  const Split split = transform::SplitInput(input.size(), p.headerLength, p.width);
  Grid<false>(p, input.data() + split.head, split.elements,
              transform::StartPayload(input, p, 0, split, split.elements * p.width, room, out));
}

DecodeResult DecodeGridInto(ByteSpan payload, ByteSink& out) {
  return transform::DecodeBody(kGridType, payload, transform::SameLengthBody,
                               [](const transform::Header& header, std::size_t n, std::uint8_t* o) {
                                 Grid<true>(header.params, header.rest.data(), n, o);
                               },
                               out);
}

}  // namespace zelvo
