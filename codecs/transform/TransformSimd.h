// The vector loops of the transforms. Each gives exactly the bytes of its plain
// loop over the part it covers and says how far it went; the plain loop does the
// rest. They exist where ZELVO_X86_INTRINSICS is 1 (x86/TransformX86.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/X86Intrinsics.h"

namespace zelvo::transform::simd {

// True when the vector loops are to run now (SSSE3 present, not refused by
// ZELVO_CPU_PATHS); always false where they do not exist.
bool VectorLoops();
// True when the loops may also use AVX2 (present, not refused).
bool WideVectorLoops();

// For tests: false keeps WideVectorLoops() false whatever the processor and
// the mode, so that the SSSE3 loops run on a processor with AVX2 too.
void AllowWideVectorLoops(bool allowed);

#if ZELVO_X86_INTRINSICS
// Transpose of W = 2, 4 or 8 bytes: the first 16 * floor(N / 16) elements of
// `elements` (N of them) into the W planes of N bytes at `planes`, or back.
// Return the number of elements done.
std::size_t TransposeEncode(const std::uint8_t* elements, std::size_t n, unsigned width, std::uint8_t* planes);
std::size_t TransposeDecode(const std::uint8_t* planes, std::size_t n, unsigned width, std::uint8_t* elements);

// Bit planes of W = 1, 2, 4 or 8 bytes: the first 16 * floor(N / 128) groups of
// 8 elements of `elements` (N of them) into the 8W planes of `planeLength`
// bytes at `planes`, or back. Return the number of groups done.
std::size_t BitPlanesEncode(const std::uint8_t* elements, std::size_t n, unsigned width, std::size_t planeLength,
                            std::uint8_t* planes);
std::size_t BitPlanesDecode(const std::uint8_t* planes, std::size_t n, unsigned width, std::size_t planeLength,
                            std::uint8_t* elements);

// One step of distance `stride` bytes over `length` bytes, for XOR (lanes of one
// byte) and for delta of order 1 (lanes of `width` bytes in the stated byte order):
// out[j] = in[j] - in[j - stride] (encode) or out[j] = in[j] + out[j - stride]
// (decode), bytes before the start counting as 0. `stride` is a multiple of
// `width`. Return the number of leading bytes done, a multiple of `width`.
// Decoding may be done in place (`out` equal to `in`).
std::size_t XorEncode(const std::uint8_t* in, std::size_t length, std::size_t stride, std::uint8_t* out);
std::size_t XorDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, std::uint8_t* out);
std::size_t DeltaEncode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, bool bigEndian,
                        std::uint8_t* out);
std::size_t DeltaDecode(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width, bool bigEndian,
                        std::uint8_t* out);

// Branch ARM64 of the first 16 * floor(n / 16) bytes of `in` into `out`, for n
// below 2^34 (where a position's page fits 32 bits as the plain loop takes it).
// Return the number of bytes done.
std::size_t Arm64Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::size_t Arm64Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// The offsets of the bytes E8 and E9 among the `length` bytes at `bytes` (a
// multiple of 64 below 2^32), in order, written to `offsets`; returns their
// number. Up to 4 entries past that number may be written too, so `offsets`
// has room for length + 4. The bytes are copied to `copy` on the way unless
// it is nullptr.
std::size_t CallOrJumpOffsets(const std::uint8_t* bytes, std::size_t length, std::uint32_t* offsets,
                              std::uint8_t* copy);

// Branch x86 with reach k at the E8 or E9 bytes[offsets[t]] for t below
// `count`, each with its four operand bytes after it in `bytes`, and standing
// at position first + offsets[t] of the input: the operand's new value
// (little-endian) to converted[t], and to near[t] all ones when the operand
// is handled at a position the scan visits, else 0. The three arrays have room
// for `count` rounded up to a multiple of 8, and the offsets past `count` up to
// there are of bytes whose operand is in `bytes` too.
void BranchX86Operands(const std::uint8_t* bytes, std::uint32_t first, const std::uint32_t* offsets, std::size_t count,
                       unsigned k, bool decode, std::uint32_t* converted, std::uint32_t* near);

// Undoing delta of order 2 to 4 over `length` bytes at a stride of `stride`
// bytes. From 16 bytes of stride on, the first order * stride bytes must
// already be decoded in `out`. Returns the number of
// leading bytes done, a multiple of `width`.
std::size_t DeltaDecodeOrder(const std::uint8_t* in, std::size_t length, std::size_t stride, unsigned width,
                             unsigned order, bool bigEndian, std::uint8_t* out);

// Undoing delta of order 2 to 4 on bytes (W = 1) at a distance of one byte:
// the first `length` bytes or fewer, from the start. Returns the number done.
std::size_t DeltaDecodeBytes(const std::uint8_t* in, std::size_t length, unsigned order, std::uint8_t* out);

// Grid of W = 1 or 2 with the average or Paeth predictor (1 for anything else).
// Encoding one row of `length` samples at `x` into `y`, `above` being the row
// above or nullptr for the first row: the samples from column 1 up to the
// column returned. Decoding the N samples at `in` in rows of `rowLength` into
// `out`: the complete rows from the first up to the row returned.
std::size_t GridEncodeRow(const std::uint8_t* x, std::size_t length, const std::uint8_t* above, unsigned width,
                          unsigned predictor, bool bigEndian, std::uint8_t* y);
std::size_t GridDecodeRows(const std::uint8_t* in, std::size_t n, std::size_t rowLength, unsigned width,
                           unsigned predictor, bool bigEndian, std::uint8_t* out);
#endif

}  // namespace zelvo::transform::simd
