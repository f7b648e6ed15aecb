// The vector loops of the transforms against the plain loops, byte for byte:
// each fast path (SSSE3 alone, and with AVX2 where the processor has it) makes
// the plain loops' payload and decodes it to the input, over random lengths that
// leave tails after every block size, odd row lengths and every predictor.
#include <gtest/gtest.h>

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

ZELVO_FOR_EVERY_CPU_PATH(TransformFastPaths);

}  // namespace
}  // namespace zelvo
