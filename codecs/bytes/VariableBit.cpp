// Variable Bit's format and its one-thread reader and writer; the parts run on
// threads are in VariableBitParallel.cpp, the x86 loops in x86/VariableBitX86.cpp.
#include "codecs/bytes/VariableBit.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/bytes/VariableBitParts.h"
#include "core/ByteIO.h"
#include "core/CpuPaths.h"
#include "core/LargePages.h"
#include "core/Parallel.h"

namespace zelvo::variablebit {

namespace {

// Per byte value: its class code (bits 0 ... 2), the width of its offset (bits
// 3 ... 5) and the mask of its offset bits (bits 8 ... 15), which are the byte's
// own low bits (every class range starts at a multiple of its width).
constexpr std::array<std::uint16_t, 256> kCodeAndMask = [] {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint8_t k = ClassOf(v);
    table[v] = static_cast<std::uint16_t>(k | (kOffsetBits[k] << 3) | (((1u << kOffsetBits[k]) - 1) << 8));
  }
  return table;
}();

constexpr std::uint64_t kLowSevens = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kTops = 0x8080808080808080ULL;

// Eight bytes per step without pext: the repeats of a word are found at once
// (bit 7 of each byte of `fresh` set where the byte differs from the one before
// it), then each byte adds its class code and its offset bits to two
// accumulators, one per half of the word, joined once per step. Writes and
// returns as EncodeGroupsAvx2 does (same streams, same 8 spare bytes).
std::size_t EncodeGroupsPlain(const std::uint8_t* b, std::size_t from, std::size_t n, std::uint8_t* classes,
                              std::uint8_t* offsets, std::size_t& writtenOut, std::uint64_t& accOut,
                              std::uint32_t& countOut) {
  std::size_t written = writtenOut;
  std::uint64_t acc = accOut;
  std::uint32_t count = countOut;
  if (n - from < 8) return from;
  // The first byte never repeats.
  std::uint64_t previousByte = from == 0 ? static_cast<std::uint8_t>(~b[0]) : b[from - 1];
  std::size_t i = from;
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, b + i, 8);
    const std::uint64_t before = (w << 8) | previousByte;
    const std::uint64_t diff = w ^ before;
    const std::uint64_t fresh = (((diff & kLowSevens) + kLowSevens) | diff) & kTops;
    previousByte = w >> 56;
    std::uint32_t codes = 0;
    std::uint64_t half[2] = {0, 0};
    std::uint32_t halfBits[2] = {0, 0};
    for (unsigned k = 0; k < 8; ++k) {
      const auto c = static_cast<std::uint32_t>((w >> (8 * k)) & 0xFF);
      const std::uint32_t keep = 0u - static_cast<std::uint32_t>((fresh >> (8 * k + 7)) & 1);
      const std::uint32_t entry = kCodeAndMask[c] & keep;
      codes |= (entry & 7) << (3 * k);
      const std::uint32_t mask = entry >> 8;
      half[k / 4] |= static_cast<std::uint64_t>(c & mask) << halfBits[k / 4];
      halfBits[k / 4] += (entry >> 3) & 7;
    }
    PutGroup(classes, i / 8, codes, half[0] | (half[1] << halfBits[0]), halfBits[0] + halfBits[1], offsets, written,
             acc, count);
  }
  writtenOut = written;
  accOut = acc;
  countOut = count;
  return i;
}

// DecodeGroupsFrom from the start.
std::size_t DecodeGroupsPlain(const std::uint8_t* classes, std::size_t classLength, const std::uint8_t* offsets,
                              std::size_t offsetLength, std::uint8_t* out, std::size_t n, std::size_t& bitOut) {
  return DecodeGroupsFrom(classes, classLength, offsets, offsetLength, out, n, 0, 0, bitOut);
}

Bytes Encode(ByteSpan source, std::size_t room, bool fast);
// `limit`: the size limit the stated n is held to (the timing sample ignores the user's).
DecodeResult Decode(ByteSpan payload, bool fast, std::size_t limit);

bool EncodeStepsAvailable() { return CpuHasAvx2() && CpuHasBmi2(); }
bool DecodeStepsAvailable() { return CpuHasBmi2() && CpuHasSsse3(); }

// The loop without pext/pdep is the avx2 one with shifts where the mode allows
// avx2, else the plain one.
CpuPathChoice encodeChoice("Variable Bit encode", "avx2+pext", EncodeStepsAvailable, [](bool fast) {
  const Bytes payload = Encode(CpuTimingSample(), 0, fast);
  KeepTimedResult(payload.back());
});

CpuPathChoice decodeChoice("Variable Bit decode", "pdep", DecodeStepsAvailable, [](bool fast) {
  static const Bytes payload = Encode(CpuTimingSample(), 0, false);
  const DecodeResult result = Decode(payload, fast, kLargestSizeLimit);
  KeepTimedResult(result.bytes.back());
});

GroupEncoder GroupEncoderFor(bool fast) {
#if ZELVO_X86_INTRINSICS
  if (const GroupEncoder loop = X86GroupEncoder(fast)) return loop;
#else
  (void)fast;
#endif
  return EncodeGroupsPlain;
}

GroupDecoder GroupDecoderFor(bool fast) {
#if ZELVO_X86_INTRINSICS
  if (const GroupDecoder loop = X86GroupDecoder(fast)) return loop;
#else
  (void)fast;
#endif
  return DecodeGroupsPlain;
}

Bytes Encode(ByteSpan source, std::size_t room, bool fast) {
  const std::size_t n = source.size();
  const std::size_t classLength = (3 * n + 7) / 8;
  const std::size_t offsetCapacity = (7 * n + 7) / 8;
  constexpr std::size_t kSpare = 8;
  const std::size_t size = room + 8 + classLength + offsetCapacity + kSpare;
  const std::uint8_t* b = source.data();
  const GroupEncoder groups = GroupEncoderFor(fast);

  // A large input in parts on threads (each part a multiple of 32 bytes but the
  // last): first the offset bits of every part but the last, which give each
  // part the offset bit it starts at (the output is made meanwhile); then every
  // part writes its class codes and offsets in place. A later part writes its
  // first sixteen or more offset bytes aside, since the part before it stores
  // whole words up to 8 bytes past its end; they are put in place once all parts
  // are done, the first joined with the last bits of the part before.
  std::vector<std::size_t> bound;
  std::vector<std::size_t> startBit;
  Bytes whole;
  const std::size_t parts = PlanEncodeParts(b, n, bound, startBit, whole, size);
  std::uint8_t* out = whole.data() + room;
  WriteLE32(out, static_cast<std::uint32_t>(n));                // n
  WriteLE32(out + 4, static_cast<std::uint32_t>(classLength));  // C
  std::uint8_t* classStream = out + 8;                          // class stream
  std::uint8_t* offsetStream = classStream + classLength;       // offset stream

  constexpr std::size_t kAside = 128;
  std::vector<std::array<std::uint8_t, kAside>> aside(parts);
  std::vector<std::size_t> asideBytes(parts, 0);
  std::size_t offsetBytes = 0;  // of the whole stream, from the last part
  auto encodePart = [&](std::size_t k) {
    const std::size_t from = bound[k];
    const std::size_t to = bound[k + 1];
    std::size_t written = 0;
    std::uint64_t acc = 0;
    std::uint32_t count = static_cast<std::uint32_t>(startBit[k] % 8);  // the bits of the part before
    std::uint8_t* base = offsetStream + startBit[k] / 8;
    std::size_t i = from;
    bool inPlace = k == 0;
    if (!inPlace) {
      base = aside[k].data();
      while (written < 16 && to - i >= 32) i = groups(b, i, i + 32, classStream, base, written, acc, count);
      asideBytes[k] = written;
      if (written >= 16) {
        base = offsetStream + startBit[k] / 8;
        inPlace = true;
      }
    }
    if (inPlace) i = groups(b, i, to, classStream, base, written, acc, count);
    if (k + 1 < parts) {
      if (!inPlace) asideBytes[k] = written + (count > 0 ? 1 : 0);
      return;
    }
    // The rest one byte at a time; `i` is a multiple of 8, so the class codes go
    // on at a byte border.
    BitPacker classes(classStream + 3 * (i / 8));
    BitPacker offsets(base + written, acc, count);
    int previous = i > 0 ? b[i - 1] : -1;  // the first byte is never a repeat
    for (; i < n; ++i) {
      const std::uint8_t c = b[i];
      if (c == previous) {
        classes.Put(0, 3);
      } else {
        const std::uint8_t v = kClassOfValue[c];
        classes.Put(v, 3);
        offsets.Put(static_cast<std::uint32_t>(c - kBase[v]), kOffsetBits[v]);
      }
      previous = c;
    }
    classes.Finish();
    const std::size_t length = written + offsets.Finish();
    if (!inPlace) asideBytes[k] = length;
    offsetBytes = startBit[k] / 8 + length;
  };
  if (parts == 1) {
    encodePart(0);
  } else {
    RunInParts(parts, 1, parts, [&](std::size_t k, std::size_t, std::size_t) { encodePart(k); });
    for (std::size_t k = 1; k < parts; ++k) {
      std::uint8_t* at = offsetStream + startBit[k] / 8;
      if (asideBytes[k] == 0) continue;
      at[0] = static_cast<std::uint8_t>(at[0] | aside[k][0]);
      std::memcpy(at + 1, aside[k].data() + 1, asideBytes[k] - 1);
    }
  }
  whole.resize(room + 8 + classLength + offsetBytes);
  return whole;
}

}  // namespace

// Eight bytes per step by `groups`, the rest one byte at a time.
bool DecodeRange(GroupDecoder groups, ByteSpan classSpan, ByteSpan offsetSpan, std::uint8_t* out, std::size_t from,
                 std::size_t to, std::size_t offsetBit) {
  const std::size_t classByte = 3 * from / 8;
  std::size_t bit = offsetBit;
  const std::size_t done = from + groups(classSpan.data() + classByte, classSpan.size() - classByte, offsetSpan.data(),
                                         offsetSpan.size(), out + from, to - from, bit);
  BitUnpacker classes(classSpan, 3 * done);
  BitUnpacker offsets(offsetSpan, bit);
  std::uint8_t value = done > from ? out[done - 1] : 0;
  for (std::size_t i = done; i < to; ++i) {
    const std::uint32_t k = classes.Get(3);
    if (k != 0) value = static_cast<std::uint8_t>(offsets.Get(kOffsetBits[k]) + kBase[k]);
    out[i] = value;
  }
  return classes.Exhausted() || offsets.Exhausted();
}

namespace {

DecodeResult Decode(ByteSpan payload, bool fast, std::size_t limit) {
  if (payload.size() < 8) return DecodeResult::BadPayload("the payload is shorter than its two 4-byte lengths");
  const std::int32_t count = ReadLE32Signed(payload, 0);        // n
  const std::int32_t classLength = ReadLE32Signed(payload, 4);  // C
  if (count < 0) return DecodeResult::BadPayload("the byte count is negative");
  if (classLength < 0) return DecodeResult::BadPayload("the class-stream length is negative");
  if (static_cast<std::size_t>(classLength) > payload.size() - 8)
    return DecodeResult::BadPayload("the class-stream length " + std::to_string(classLength) + " reaches beyond the payload");
  const auto n = static_cast<std::size_t>(count);
  if (n > limit)
    return DecodeResult::TooLarge("the byte count " + std::to_string(n) + " is beyond the size limit");

  const ByteSpan classSpan = payload.subspan(8, static_cast<std::size_t>(classLength));
  const ByteSpan offsetSpan = payload.subspan(8 + static_cast<std::size_t>(classLength));
  DecodeResult result;
  if (n == 0) return result;
  BitUnpacker probe(classSpan);
  if (probe.Get(3) == 0) {
    result = DecodeResult::BadPayload("the first byte has class 0, which has no value to repeat");
    result.streamExhausted = probe.Exhausted();
    return result;
  }
  const GroupDecoder groups = GroupDecoderFor(fast);
  Bytes out;
  if (!DecodeInParts(groups, classSpan, offsetSpan, out, n)) {
    if (out.size() != n) out = LargeBytes(n);
    result.streamExhausted = DecodeRange(groups, classSpan, offsetSpan, out.data(), 0, n, 0);
  }
  result.bytes = std::move(out);
  return result;
}

}  // namespace

}  // namespace zelvo::variablebit

namespace zelvo {

Bytes EncodeVariableBit(ByteSpan source) { return variablebit::Encode(source, 0, variablebit::encodeChoice.Fast()); }

Bytes EncodeVariableBit(ByteSpan source, std::size_t room) {
  return variablebit::Encode(source, room, variablebit::encodeChoice.Fast());
}

DecodeResult DecodeVariableBit(ByteSpan payload) {
  return variablebit::Decode(payload, variablebit::decodeChoice.Fast(), DecodeLimit());
}

}  // namespace zelvo
