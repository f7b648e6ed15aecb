// What the transforms of types 60 to 64 share: the 12-byte header, the split of
// an input into the copied head, the elements and the tail, and the reading of
// W-byte elements in either byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "codecs/transform/Transform.h"
#include "core/ByteSink.h"

namespace zelvo::transform {

// An input of n bytes under a header length H (at most n): the head of H bytes,
// N = floor((n - H) / W) elements, and a tail of (n - H) mod W bytes.
struct Split {
  std::size_t head = 0;
  std::size_t elements = 0;
  std::size_t tail = 0;
};

Split SplitInput(std::size_t n, std::size_t headerLength, std::size_t width);

// Checks `p` against the method's ranges (throwing std::invalid_argument when
// outside them) and returns it with H no longer than the input.
TransformParams CheckedEncodeParams(std::uint8_t typeByte, ByteSpan input, const TransformParams& p);

// Makes `out` `room` free bytes, then a payload of 12 + H + bodyLength + tail
// bytes whose header states `p` and `byte3`, with the head and the tail of the
// input already in place, and returns where the body starts (offset
// room + 12 + H): the caller writes all of its bytes.
std::uint8_t* StartPayload(ByteSpan input, const TransformParams& p, std::uint8_t byte3, const Split& split,
                           std::size_t bodyLength, std::size_t room, ByteSink& out);

// Writes the 12-byte header stating `p` (with H = `head`) and `byte3` at `o`.
void WriteHeader(std::uint8_t* o, const TransformParams& p, std::uint8_t byte3, std::size_t head);

// A payload's header as read by a decoder: its fields, byte 3, and the bytes
// after the head. False (with the reason in `why`) when the payload is shorter
// than the header, a field is out of the method's range, or H passes the end.
struct Header {
  TransformParams params;
  std::uint8_t byte3 = 0;
  ByteSpan head;
  ByteSpan rest;
};
bool ParseHeader(std::uint8_t typeByte, ByteSpan payload, Header& header, std::string& why);

// Whether a decoded output of `outputLength` bytes is allowed, and the refusal
// when it is not.
bool FitsDecodeLimit(std::size_t outputLength);
DecodeResult OutputTooLarge(std::size_t outputLength);

// Where a payload's elements stand after its head: N elements, read from the
// body that ends at `tailAt`, after which the tail follows as it is.
struct BodyShape {
  std::size_t elements = 0;
  std::size_t tailAt = 0;
};

// The shape of a method whose body is as long as its elements.
inline BodyShape SameLengthBody(const Header& header) {
  const std::size_t n = header.rest.size() / header.params.width;
  return {n, n * header.params.width};
}

// The decode every transform of types 60 to 64 shares: the header checked, an
// output of head + N elements + tail within the size limit, the head and the
// tail copied as they are; `body(header, n, o)` writes the N elements at
// `o` from the body at the start of `header.rest`. The output is `out`'s
// (written once, every byte); the result's own bytes stay empty.
template <class Shape, class Body>
DecodeResult DecodeBody(std::uint8_t typeByte, ByteSpan payload, Shape&& shape, Body&& body, ByteSink& out) {
  Header header;
  std::string why;
  if (!ParseHeader(typeByte, payload, header, why)) return DecodeResult::BadPayload(why);
  const BodyShape s = shape(header);
  const std::size_t width = header.params.width;
  const std::size_t tail = header.rest.size() - s.tailAt;
  const std::size_t length = header.head.size() + s.elements * width + tail;
  if (!FitsDecodeLimit(length)) return OutputTooLarge(length);
  std::uint8_t* o = out.Resize(length);
  if (!header.head.empty()) std::memcpy(o, header.head.data(), header.head.size());
  o += header.head.size();
  body(header, s.elements, o);
  if (tail > 0) std::memcpy(o + s.elements * width, header.rest.data() + s.tailAt, tail);
  return DecodeResult::Ok({});
}

template <unsigned W>
struct ElementOf;
template <>
struct ElementOf<1> {
  using Type = std::uint8_t;
};
template <>
struct ElementOf<2> {
  using Type = std::uint16_t;
};
template <>
struct ElementOf<4> {
  using Type = std::uint32_t;
};
template <>
struct ElementOf<8> {
  using Type = std::uint64_t;
};

template <class T>
inline T ByteSwapped(T v) {
  if constexpr (sizeof(T) == 1) return v;
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(v));
}

// An element of sizeof(T) bytes stored in the stated byte order, as a number.
template <class T, bool BigEndian>
inline T LoadElement(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) v = ByteSwapped(v);
  if constexpr (BigEndian) v = ByteSwapped(v);
  return v;
}

template <class T, bool BigEndian>
inline void StoreElement(std::uint8_t* p, T v) {
  if constexpr (BigEndian) v = ByteSwapped(v);
  if constexpr (std::endian::native == std::endian::big) v = ByteSwapped(v);
  std::memcpy(p, &v, sizeof(T));
}

}  // namespace zelvo::transform
