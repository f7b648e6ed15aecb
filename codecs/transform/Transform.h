// The lossless transforms, type bytes 60 to 66: they rearrange or predict the
// bytes of a file so that a later compressor finds more to take. Each one accepts
// any input, whatever its size, and each payload decodes with nothing from outside.
//
// Payload of types 60 to 64: a fixed 12-byte header, then the body.
//   offset 0  1 byte   W, the element width in bytes
//   offset 1  1 byte   delta: the order 1..4; grid: the predictor 0..4; otherwise 0
//   offset 2  1 byte   byte order of the elements: 0 little-endian, 1 big-endian
//                      (0 where unused: transpose, XOR, bit planes and W = 1)
//   offset 3  1 byte   bit planes: N mod 8 (see below); every other type: 0
//   offset 4  4 bytes  delta and XOR: the distance D in elements (>= 1); grid: R,
//                      the samples per row (>= 1); otherwise 0; little-endian
//   offset 8  4 bytes  H, little-endian: the number of input bytes copied as they are
//                      before the transformed part (a file's own header)
//   offset 12          the first H input bytes; the transformed body of the
//                      N = floor((n - H) / W) elements that follow; the last
//                      (n - H) mod W input bytes as they are.
// Elements are unsigned W-byte integers in the stated byte order; arithmetic is
// modulo 2^(8W); an element before the start counts as 0. An encoder asked for an
// H longer than the input states H = n (the whole input is copied, N = 0).
//
//   60 Transpose   W 2..255. The body is W planes of N bytes; plane k holds byte k
//                  of every element, in element order.
//   61 Delta       W 1, 2, 4, 8; order k 1..4; D >= 1. Order 1 is
//                  r_i = e_i - e_(i-D); order k applies order 1 k times with the
//                  same D, so r = sum_j (-1)^j C(k, j) e_(i-jD).
//   62 XOR         W 1, 2, 4, 8; D >= 1. r_i = e_i XOR e_(i-D).
//   63 Bit planes  W 1, 2, 4, 8. For each bit b = 0 .. 8W-1 of an element, bit b
//                  being bit (b mod 8) of the element's byte b / 8 as stored, a
//                  plane of ceil(N/8) bytes whose byte j holds bit b of elements
//                  8j .. 8j+7, element 8j in the lowest bit, the last byte padded
//                  with zero bits. The planes' length fixes ceil(N/8) only, so
//                  header byte 3 holds N mod 8: N = 8 ceil(N/8) when it is 0, else
//                  8 (ceil(N/8) - 1) + byte 3. Only this body can be longer than
//                  the input part it stands for.
//   64 Grid        W 1, 2, 4; R >= 1; predictor 0..4 (GridPredictor). Sample i
//                  stands at row i / R, column i mod R; left, up and upper-left
//                  are its neighbours in the grid, 0 outside it. The predictions:
//                  0 left; 1 up; 2 floor((left + up) / 2), taken without overflow;
//                  3 Paeth: p = left + up - upperLeft over the integers, the
//                  neighbour nearest to p, ties going to left, then up, then
//                  upper-left; 4 left + up - upperLeft. r_i = s_i - prediction.
//
// Payload of types 65 and 66: no header; as long as the input, every byte where
// it stands except the converted fields below.
//   65 Branch x86  The reach k is the smallest k >= 1 with 2^k >= n (at most 31):
//                  an operand is near when, as a signed 32-bit number, it lies in
//                  [-2^k, 2^k), so every call from the input into the input is.
//                  Positions i = 0, 1, ... are visited in turn; r is the last
//                  refused position (none at first). At a visited i with b[i] = E8
//                  (CALL rel32) or E9 (JMP rel32), i + 5 <= n and no refusal at
//                  i - 3 .. i - 1, take the operand bytes o = b[i+1 .. i+4]:
//                  - read little-endian as v and near: they become the big-endian
//                    bytes of (v + i + 5) mod 2^(k+1), sign-extended from k + 1
//                    bits (again near); the next visited position is i + 5;
//                  - else, read big-endian and near: they are reversed; next i + 5;
//                  - else i is refused: r = i, next i + 1.
//                  At any other visited i the next is i + 1. The decoder visits
//                  by the same rule, tests the big-endian reading first (near: it
//                  subtracts i + 5 and writes the result little-endian), then the
//                  little-endian one (near: it reverses the bytes), and refuses
//                  the rest. Both read every byte as the input to their pass holds
//                  it: a handled operand is passed over, and no operand within 3
//                  bytes after a refused opcode is handled, so nothing tested is
//                  ever changed; both cases map their sets onto the decoder's (the
//                  near values read big-endian; the rest of the little-endian
//                  near ones), so the decoder takes each case back.
//   66 Branch ARM64 Each 4-byte little-endian word x at a position i that is a
//                  multiple of 4 with i + 4 <= n: a BL (x & FC000000 = 94000000)
//                  whose imm26 as a signed number is within [-2^21, 2^21) takes
//                  imm26 = (imm26 + i / 4) mod 2^22, sign-extended to 26 bits;
//                  an ADRP (x & 9F000000 = 90000000) whose 21-bit page offset
//                  immhi:immlo as a signed number is within [-2^16, 2^16) takes
//                  (immhi:immlo + i / 4096) mod 2^17, sign-extended to 21 bits.
//                  B and the far ones stay. The bits that identify an
//                  instruction are never changed and the near set maps onto
//                  itself, so the decoder finds the same words and subtracts.
//                  The last n mod 4 bytes stay.
//
// Encoders throw std::invalid_argument for parameters outside the ranges above
// (ValidTransformParams states them); callers validate first. Decoders read
// untrusted payloads: BadPayload for a header field out of range, a short
// payload, an H past the payload or (bit planes) a length no N gives; TooLarge
// when the output would pass DecodeLimit(); Ok otherwise. They never read outside
// the payload. All calls are safe to make from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ByteSink.h"
#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::uint8_t kTransposeType = 0x60;
inline constexpr std::uint8_t kDeltaType = 0x61;
inline constexpr std::uint8_t kXorType = 0x62;
inline constexpr std::uint8_t kBitPlanesType = 0x63;
inline constexpr std::uint8_t kGridType = 0x64;
inline constexpr std::uint8_t kBranchX86Type = 0x65;
inline constexpr std::uint8_t kBranchArm64Type = 0x66;

inline constexpr std::size_t kTransformHeaderLength = 12;

// The parameters of a transform: the fixed 12-byte header of its payload.
struct TransformParams {
  std::uint8_t width = 1;          // W, element width in bytes
  std::uint8_t order = 0;          // delta order 1..4; grid predictor 0..4 (0 where unused)
  std::uint8_t bigEndian = 0;      // 0 little-endian, 1 big-endian (0 where unused)
  std::uint32_t distance = 0;      // D (delta, XOR; >= 1) or R (grid: samples per row, >= 1); 0 where unused
  std::uint32_t headerLength = 0;  // H: input bytes copied as they are before the transformed part

  friend bool operator==(const TransformParams&, const TransformParams&) = default;
};

enum class GridPredictor : std::uint8_t { Left = 0, Up = 1, Average = 2, Paeth = 3, Gradient = 4 };

Bytes EncodeTranspose(ByteSpan input, const TransformParams& p);  // type 60
Bytes EncodeDelta(ByteSpan input, const TransformParams& p);      // type 61
Bytes EncodeXor(ByteSpan input, const TransformParams& p);        // type 62
Bytes EncodeBitPlanes(ByteSpan input, const TransformParams& p);  // type 63
Bytes EncodeGrid(ByteSpan input, const TransformParams& p);       // type 64
Bytes EncodeBranchX86(ByteSpan input);                            // type 65
Bytes EncodeBranchArm64(ByteSpan input);                          // type 66

// The same payloads after `room` free bytes (for the format tag, kTagRoom), so
// that the caller writes the tag in front instead of copying the payload behind it.
Bytes EncodeTranspose(ByteSpan input, const TransformParams& p, std::size_t room);
Bytes EncodeDelta(ByteSpan input, const TransformParams& p, std::size_t room);
Bytes EncodeXor(ByteSpan input, const TransformParams& p, std::size_t room);
Bytes EncodeBitPlanes(ByteSpan input, const TransformParams& p, std::size_t room);
Bytes EncodeGrid(ByteSpan input, const TransformParams& p, std::size_t room);

// The same payloads written into `out` after `room` free bytes: `out` ends
// exactly room + payload bytes long (a length the input and the parameters
// fix), and each payload byte is written once, straight into it.
void EncodeTransposeInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out);
void EncodeDeltaInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out);
void EncodeXorInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out);
void EncodeBitPlanesInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out);
void EncodeGridInto(ByteSpan input, const TransformParams& p, std::size_t room, ByteSink& out);
// Types 65 and 66 copy the input into `out` and convert it there.
void EncodeBranchX86Into(ByteSpan input, std::size_t room, ByteSink& out);
void EncodeBranchArm64Into(ByteSpan input, std::size_t room, ByteSink& out);

// Delta, XOR and Branch x86 made in place: `payload` is room for the header
// (12 bytes; none for type 65) followed by the n input bytes, which become the
// payload where they stand. Delta and XOR transform the elements in blocks
// from the end, each block computed beside them from the input before it (so
// that nothing they still need is overwritten) and then copied over: they use
// no buffer beside the payload but a block and its distance's elements.
void EncodeDeltaInPlace(MutableByteSpan payload, const TransformParams& p);
void EncodeXorInPlace(MutableByteSpan payload, const TransformParams& p);
void EncodeBranchX86InPlace(MutableByteSpan payload);

DecodeResult DecodeTranspose(ByteSpan payload);
DecodeResult DecodeDelta(ByteSpan payload);
DecodeResult DecodeXor(ByteSpan payload);
DecodeResult DecodeBitPlanes(ByteSpan payload);
DecodeResult DecodeGrid(ByteSpan payload);
DecodeResult DecodeBranchX86(ByteSpan payload);
DecodeResult DecodeBranchArm64(ByteSpan payload);

// The same decoders writing the decoded data into `out` (its length known from
// the header, or the payload's own for types 65 and 66, before anything is
// written): Ok leaves the result's own bytes empty and the data in `out`; any
// other status leaves `out`'s content unspecified.
DecodeResult DecodeTransposeInto(ByteSpan payload, ByteSink& out);
DecodeResult DecodeDeltaInto(ByteSpan payload, ByteSink& out);
DecodeResult DecodeXorInto(ByteSpan payload, ByteSink& out);
DecodeResult DecodeBitPlanesInto(ByteSpan payload, ByteSink& out);
DecodeResult DecodeGridInto(ByteSpan payload, ByteSink& out);
DecodeResult DecodeBranchX86Into(ByteSpan payload, ByteSink& out);
DecodeResult DecodeBranchArm64Into(ByteSpan payload, ByteSink& out);

// The parameters a 12-byte header states, for listing layers; nullopt when the
// payload is shorter than the header or its H passes the payload's end. The
// fields are not checked against a method's ranges; the form with the type byte
// does that too (nullopt for a header that method's decoder refuses, and for
// types 65 and 66, which have no header).
std::optional<TransformParams> ReadTransformHeader(ByteSpan payload);
std::optional<TransformParams> ReadTransformHeader(std::uint8_t typeByte, ByteSpan payload);

// True when `p` is within the ranges of the method of `typeByte` (60 to 66; types
// 65 and 66 take no parameters, and any `p` is valid for them). Otherwise false,
// with one line on the first field out of range in `why` when it is given.
bool ValidTransformParams(std::uint8_t typeByte, const TransformParams& p, std::string* why = nullptr);

}  // namespace zelvo
