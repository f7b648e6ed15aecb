// The vector loops of the transforms against the plain loops, byte for byte:
// each fast path (SSSE3 alone, and with AVX2 where the processor has it) makes
// the plain loops' payload and decodes it to the input, over random lengths that
// leave tails after every block size, odd row lengths and every predictor.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "codecs/transform/Transform.h"
#include "codecs/transform/TransformSimd.h"
#include "tests/support/CpuPathModes.h"

namespace zelvo {
namespace {

// Smooth stretches (where the predictors win and small residues) between
// random ones (where every choice of Paeth and every carry occurs).
Bytes Sample(std::size_t n, std::mt19937& random) {
  Bytes b(n);
  std::uint8_t level = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 700) % 2 == 0) {
      b[i] = static_cast<std::uint8_t>(random());
    } else {
      level = static_cast<std::uint8_t>(level + random() % 5 - 2);
      b[i] = level;
    }
  }
  return b;
}

struct Case {
  const char* name;
  Bytes (*encode)(ByteSpan, const TransformParams&);
  DecodeResult (*decode)(ByteSpan);
  TransformParams params;
};

std::vector<Case> Cases() {
  std::vector<Case> all;
  for (const std::uint8_t w : {1, 2, 4})
    for (std::uint8_t predictor = 0; predictor <= 4; ++predictor)
      for (std::uint8_t big = 0; big <= (w > 1 ? 1 : 0); ++big)
        for (const std::uint32_t r : {16u, 17u, 31u, 48u, 129u, 333u})
          all.push_back({"grid", EncodeGrid, DecodeGrid, {w, predictor, big, r, 3}});
  for (const std::uint8_t w : {2, 3, 4, 8})
    all.push_back({"transpose", EncodeTranspose, DecodeTranspose, {w, 0, 0, 0, 1}});
  for (const std::uint8_t w : {1, 2, 4, 8})
    for (std::uint8_t order = 1; order <= 4; ++order)
      for (const std::uint32_t d : {1u, 2u, 3u, 5u, 7u, 15u, 16u})
        all.push_back({"delta", EncodeDelta, DecodeDelta, {w, order, static_cast<std::uint8_t>(w > 1 ? order % 2 : 0), d, 0}});
  for (const std::uint8_t w : {1, 2, 4, 8})
    for (const std::uint32_t d : {1u, 2u, 3u, 5u, 7u, 15u, 16u}) all.push_back({"xor", EncodeXor, DecodeXor, {w, 0, 0, d, 1}});
  for (const std::uint8_t w : {1, 2, 4, 8})
    all.push_back({"bit-planes", EncodeBitPlanes, DecodeBitPlanes, {w, 0, 0, 0, 2}});
  return all;
}

std::string Describe(const Case& c, std::size_t n) {
  const TransformParams& p = c.params;
  return std::string(c.name) + " W=" + std::to_string(p.width) + " order=" + std::to_string(p.order) +
         " big=" + std::to_string(p.bigEndian) + " D=" + std::to_string(p.distance) + " n=" + std::to_string(n);
}

class TransformFastPaths : public testing::EveryCpuPath {
 protected:
  void TearDown() override {
    transform::simd::AllowWideVectorLoops(true);
    EveryCpuPath::TearDown();
  }

  // The plain loops' payload of `input`, made with the mode set to portable.
  static Bytes PlainPayload(const Case& c, ByteSpan input) {
    const CpuPathMode mode = CurrentCpuPathMode();
    SetCpuPathMode(CpuPathMode::Portable);
    Bytes payload = c.encode(input, c.params);
    SetCpuPathMode(mode);
    return payload;
  }
};

TEST_P(TransformFastPaths, MakeAndDecodeThePlainLoopsPayloads) {
  std::mt19937 random(11);
  for (const bool wide : {false, true}) {
    transform::simd::AllowWideVectorLoops(wide);
    for (const Case& c : Cases()) {
      // Lengths from a few rows to well past a band of 64 rows of 333 samples,
      // each with a partial row and a tail shorter than an element.
      for (int round = 0; round < 3; ++round) {
        const std::size_t n = 40 + random() % (round == 2 ? 90'000 : 3'000);
        const Bytes input = Sample(n, random);
        SCOPED_TRACE(Describe(c, n) + (wide ? " wide" : " narrow"));
        const Bytes plain = PlainPayload(c, input);
        ASSERT_EQ(c.encode(input, c.params), plain);
        const DecodeResult decoded = c.decode(plain);
        ASSERT_EQ(decoded.status, DecodeStatus::Ok) << decoded.detail;
        ASSERT_EQ(decoded.bytes, input);
      }
    }
  }
}

TEST_P(TransformFastPaths, BranchConvertersMakeThePlainLoopsPayloads) {
  std::mt19937 random(12);
  for (const bool wide : {false, true}) {
    transform::simd::AllowWideVectorLoops(wide);
    for (int round = 0; round < 40; ++round) {
      const std::size_t n = random() % (round % 4 == 0 ? 20'000 : 300);
      // Opcodes dense enough that they often stand inside one another's
      // operand, near and far operands, and stretches without any.
      Bytes input(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = random();
        const bool quiet = (i / 512) % 3 == 2;
        input[i] = quiet ? static_cast<std::uint8_t>(r % 0xE0)
                         : (r % 5 == 0 ? 0xE8 : r % 5 == 1 ? 0xE9 : r % 5 == 2 ? 0xFF : r % 5 == 3 ? 0 : r >> 8);
      }
      // ARM64 words too: BL and ADRP with near and far offsets.
      for (std::size_t i = 0; round % 2 == 1 && i + 4 <= n; i += 4) {
        const std::uint32_t r = random();
        const std::uint32_t word = r % 3 == 0   ? 0x94000000u | (r >> 8 & 0x03FFFFFFu)
                                   : r % 3 == 1 ? 0x90000000u | (r & 0x6FFFFFE0u) | (r >> 27)
                                                : r;
        for (int k = 0; k < 4; ++k) input[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
      }
      SCOPED_TRACE("n=" + std::to_string(n) + (wide ? " wide" : " narrow"));
      using Branch = std::pair<Bytes (*)(ByteSpan), DecodeResult (*)(ByteSpan)>;
      for (const auto& [encode, decode] :
           {Branch{EncodeBranchX86, DecodeBranchX86}, Branch{EncodeBranchArm64, DecodeBranchArm64}}) {
        const CpuPathMode mode = CurrentCpuPathMode();
        SetCpuPathMode(CpuPathMode::Portable);
        const Bytes plain = encode(input);
        const DecodeResult plainDecoded = decode(input);
        SetCpuPathMode(mode);
        ASSERT_EQ(encode(input), plain);
        ASSERT_EQ(decode(input).bytes, plainDecoded.bytes);
        ASSERT_EQ(decode(plain).bytes, input);
      }
    }
  }
}

// Branch x86 input in stretches of one kind each: opcodes with random bytes,
// runs of opcodes only (more than a block's few, opcodes inside one another's
// operands, refusals overlapping), opcodes with near operands little- and
// big-endian and ones at the edges of the reach, and bytes without opcodes.
// Stretch lengths are random, so the opcodes fall on every place of the
// vector loops' blocks and chunks.
Bytes X86Stretches(std::size_t n, std::mt19937& random) {
  unsigned k = 1;
  while (k < 31 && (std::size_t{1} << k) < n) ++k;
  const std::uint32_t half = std::uint32_t{1} << k;
  Bytes b(n);
  std::size_t i = 0;
  while (i < n) {
    const std::uint32_t kind = random() % 5;
    const std::size_t end = std::min(n, i + 1 + random() % 300);
    for (; i < end; ++i) {
      const std::uint32_t r = random();
      const auto opcode = static_cast<std::uint8_t>(0xE8 | (r & 1));
      if (kind == 0) {
        b[i] = r % 4 == 0 ? opcode : static_cast<std::uint8_t>(r >> 8);
      } else if (kind == 1) {
        b[i] = r % 8 == 0 ? static_cast<std::uint8_t>(r >> 8) : opcode;
      } else if (kind == 2 && i + 5 <= end && r % 3 != 0) {
        const std::uint32_t step = (r >> 4) % 3;
        const std::uint32_t picks[] = {half - 1 - step, half + step, 0u - half + step, 0u - half - 1 - step,
                                       (r >> 8) % half, 0u - (r >> 8) % half, r};
        std::uint32_t v = picks[(r >> 12) % 7];
        if ((r >> 16) % 2 != 0) v = __builtin_bswap32(v);
        b[i] = opcode;
        for (int j = 0; j < 4; ++j) b[i + 1 + j] = static_cast<std::uint8_t>(v >> (8 * j));
        i += 4;
      } else if (kind == 3) {
        b[i] = static_cast<std::uint8_t>(r % 0xE0);
      } else {
        b[i] = r % 3 == 0 ? opcode : r % 3 == 1 ? 0x00 : 0xFF;
      }
    }
  }
  return b;
}

// The vector scan of Branch x86 against the plain loop, in both directions and
// in place, with and without AVX2: lengths below one block and around the
// blocks and chunks of the vector loops, and long ones; each payload decodes.
TEST_P(TransformFastPaths, BranchX86ScanMakesThePlainLoopsBytes) {
  std::mt19937 random(23);
  std::vector<std::size_t> lengths = {1, 5, 63, 67, 68, 69, 131, 132, 2047 + 68, 2048 + 68, 2048 + 69, 4096 + 67,
                                      4096 + 68, 6144 + 100};
  for (int round = 0; round < 12; ++round) lengths.push_back(random() % (round % 3 == 0 ? 200'000 : 9'000));
  for (const bool wide : {false, true}) {
    transform::simd::AllowWideVectorLoops(wide);
    for (const std::size_t n : lengths) {
      const Bytes input = X86Stretches(n, random);
      SCOPED_TRACE("n=" + std::to_string(n) + (wide ? " wide" : " narrow"));
      const CpuPathMode mode = CurrentCpuPathMode();
      SetCpuPathMode(CpuPathMode::Portable);
      const Bytes plain = EncodeBranchX86(input);
      const DecodeResult plainDecoded = DecodeBranchX86(input);
      SetCpuPathMode(mode);
      ASSERT_EQ(EncodeBranchX86(input), plain);
      const DecodeResult decoded = DecodeBranchX86(input);
      ASSERT_EQ(decoded.status, DecodeStatus::Ok);
      ASSERT_EQ(decoded.bytes, plainDecoded.bytes);
      ASSERT_EQ(DecodeBranchX86(plain).bytes, input);
      Bytes inPlace = input;
      EncodeBranchX86InPlace(inPlace);
      ASSERT_EQ(inPlace, plain);
    }
  }
}

ZELVO_FOR_EVERY_CPU_PATH(TransformFastPaths);

}  // namespace
}  // namespace zelvo
