// The parts of Variable Bit that run on threads: a large input's offset bits
// counted in parts, which give each part of the encode the offset bit it starts
// at, and a large output decoded in parts. Each gives the bytes the one-thread
// reader and writer of VariableBit.cpp give.
#include <cstring>
#include <vector>

#include "codecs/bytes/VariableBitParts.h"
#include "core/LargePages.h"
#include "core/Parallel.h"

namespace zelvo::variablebit {

namespace {

// Offset width by the high nibble of a byte value (the class ranges below 16
// both take 3 bits).
constexpr std::array<std::uint8_t, 16> kWidthByNibble = {3, 4, 4, 4, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};

// The offset bits of the bytes b[from, to), from > 0.
std::size_t OffsetBitsOf(const std::uint8_t* b, std::size_t from, std::size_t to) {
  std::size_t sum = 0;
  std::size_t i = from;
#if ZELVO_X86_INTRINSICS
  if (const OffsetBitsLoop loop = X86OffsetBits()) sum = loop(b, from, to, i);
#endif
  for (; i < to; ++i) sum += b[i] == b[i - 1] ? 0 : kWidthByNibble[b[i] >> 4];
  return sum;
}

// The offset widths of four class codes (12 bits), summed.
constexpr std::array<std::uint8_t, 4096> kWidthOfFour = [] {
  std::array<std::uint8_t, 4096> table{};
  for (std::uint32_t v = 0; v < 4096; ++v)
    table[v] = static_cast<std::uint8_t>(kOffsetBits[v & 7] + kOffsetBits[(v >> 3) & 7] + kOffsetBits[(v >> 6) & 7] +
                                         kOffsetBits[v >> 9]);
  return table;
}();

}  // namespace

std::size_t PlanEncodeParts(const std::uint8_t* b, std::size_t n, std::vector<std::size_t>& bound,
                            std::vector<std::size_t>& startBit, Bytes& output, std::size_t outputSize) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = PartsFor(n, kPartBytes, kMaxParts);
  bound.assign(parts + 1, n);
  for (std::size_t k = 0; k < parts; ++k) bound[k] = (k * (n / parts)) & ~std::size_t{31};
  startBit.assign(parts + 1, 0);
  if (parts > 1) {
    std::vector<std::size_t> bits(parts, 0);
    RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
      if (k == 0) output = LargeBytes(outputSize);
      if (k + 1 < parts)
        bits[k] = k == 0 ? OffsetBitsOf(b, 1, bound[1]) + kOffsetBits[kClassOfValue[b[0]]]
                         : OffsetBitsOf(b, bound[k], bound[k + 1]);
    });
    for (std::size_t k = 0; k + 1 < parts; ++k) startBit[k + 1] = startBit[k] + bits[k];
  } else {
    output = LargeBytes(outputSize);
  }
  return parts;
}

// A large output decoded in parts on threads. First every part sums the offset
// widths of its class codes and finds its first byte that is not a repeat; their
// sums give each part the offset bit it starts at. Then the parts decode at once,
// and the repeats at the start of each part take the last byte of the part
// before it. Only streams that hold every code and offset bit are decoded so
// (none can run out, as in the one-thread decoding); false for any other payload
// and for outputs too small to share.
// The output is made (n bytes) on the calling thread while the other parts sum
// their widths.
bool DecodeInParts(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, Bytes& output, std::size_t n) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = PartsFor(n, kPartBytes, kMaxParts);
  if (parts < 2 || classSpan.size() < (3 * n + 7) / 8) return false;
  std::vector<std::size_t> start(parts + 1);
  for (std::size_t k = 0; k < parts; ++k) start[k] = (k * (n / parts)) & ~std::size_t{7};
  start[parts] = n;
  std::vector<std::size_t> widthSum(parts);
  std::vector<std::size_t> firstFresh(parts);
#if ZELVO_X86_INTRINSICS
  const WidthSumLoop widthSums = X86WidthSums();
#endif
  RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
    if (k == 0) output = LargeBytes(n);
    const std::uint8_t* c = classSpan.data();
    std::size_t sum = 0;
    std::size_t fresh = start[k + 1];
    std::size_t i = start[k];
#if ZELVO_X86_INTRINSICS
    if (widthSums != nullptr) i = widthSums(c, classSpan.size(), i, start[k + 1], sum, fresh);
#endif
    for (; start[k + 1] - i >= 8; i += 8) {
      const std::size_t g = 3 * (i / 8);
      const std::uint32_t codes = static_cast<std::uint32_t>(c[g]) | (static_cast<std::uint32_t>(c[g + 1]) << 8) |
                                  (static_cast<std::uint32_t>(c[g + 2]) << 16);
      sum += kWidthOfFour[codes & 0xFFF] + kWidthOfFour[codes >> 12];
      if (fresh == start[k + 1] && codes != 0) {
        std::size_t j = 0;
        while (((codes >> (3 * j)) & 7) == 0) ++j;
        fresh = i + j;
      }
    }
    BitUnpacker rest(classSpan, 3 * i);
    for (; i < start[k + 1]; ++i) {
      const std::uint32_t code = rest.Get(3);
      sum += kOffsetBits[code];
      if (fresh == start[k + 1] && code != 0) fresh = i;
    }
    widthSum[k] = sum;
    firstFresh[k] = fresh;
  });
  std::vector<std::size_t> startBit(parts + 1, 0);
  for (std::size_t k = 0; k < parts; ++k) startBit[k + 1] = startBit[k] + widthSum[k];
  if (startBit[parts] > 8 * offsetSpan.size()) return false;
  std::uint8_t* out = output.data();
  RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) {
    DecodeRange(groups, classSpan, offsetSpan, out, start[k], start[k + 1], startBit[k]);
  });
  for (std::size_t k = 1; k < parts; ++k) std::memset(out + start[k], out[start[k] - 1], firstFresh[k] - start[k]);
  return true;
}

}  // namespace zelvo::variablebit
