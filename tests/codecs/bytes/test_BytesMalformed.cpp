// Payloads that are not encoder output: each decoder refuses them with a reason,
// or decodes them as the format defines, and never reads outside them.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"
#include "tests/support/HexBytes.h"
#include "tests/support/ExactCopy.h"

using namespace zelvo;
using zelvo::testing::Concat;
using zelvo::testing::ExactCopy;
using zelvo::testing::Hex;
using zelvo::testing::Repeat;

namespace {

// Gives decoders payloads that no encoder would write and checks the status, the output and the
// exhaustion flag. The tables state one expected answer per hand-made payload, and a shared
// checker runs a decoder over them. They separate two kinds of odd input: broken lengths, which
// must be refused, and unusual but defined shapes, which must decode. The last test drops exact
// answers and checks only general bounds over many damaged and random payloads.
struct Case {
  const char* name;
  Bytes payload;
  DecodeStatus status;
  Bytes bytes = {};  // when Ok
  bool exhausted = false;
};

void Check(DecodeResult (*decode)(ByteSpan), const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const ExactCopy exact(c.payload);
    const DecodeResult r = decode(exact);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
    if (c.status == DecodeStatus::Ok) {
      EXPECT_EQ(r.bytes, c.bytes) << c.name;
    } else {
      EXPECT_FALSE(r.detail.empty()) << c.name;
      EXPECT_EQ(r.detail.find('\n'), std::string::npos) << c.name;
    }
    EXPECT_EQ(r.streamExhausted, c.exhausted) << c.name;
  }
}

TEST(MalformedPayloads, RLE) {
  Bytes huge;  // 128 runs of the longest stored length: past 2^31 - 1 bytes
  for (int i = 0; i < 128; ++i) huge.insert(huge.end(), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // The counts take 128 * 6 = 768 = 0x300 bytes, and each run has its data byte. The payload is
  // therefore well formed and only its total output is too big, which must give TooLarge and not
  // BadPayload.
  const Bytes hugePayload = Concat({Hex("00 03 00 00"), huge, Repeat(0x41, 128)});
  // N bounds the counts strictly: with N = 1 and a count of FF, the 41 that follows is data and
  // may not complete the count. The encoder's minimum run of 4 does not bind the decoder, so 01 02
  // with data 41 42 gives 41 42 42.
  Check(DecodeRle, {
                           {"empty (four-byte Source)", {}, DecodeStatus::BadPayload},
                           {"shorter than N", Hex("01 00 00"), DecodeStatus::BadPayload},
                           {"N negative", Hex("FF FF FF FF 00 41"), DecodeStatus::BadPayload},
                           {"N beyond the payload", Hex("05 00 00 00 00 04 41"), DecodeStatus::BadPayload},
                           {"N zero", Hex("00 00 00 00 41 41"), DecodeStatus::BadPayload},
                           {"count cut after FF", Hex("01 00 00 00 FF 41"), DecodeStatus::BadPayload},
                           {"five-byte count cut", Hex("03 00 00 00 FF FF 01 41"), DecodeStatus::BadPayload},
                           {"literals beyond the data", Hex("01 00 00 00 05 41 42"), DecodeStatus::BadPayload},
                           {"run without its byte", Hex("02 00 00 00 00 05"), DecodeStatus::BadPayload},
                           {"second run without its byte", Hex("04 00 00 00 00 05 00 05 41"), DecodeStatus::BadPayload},
                           {"past the buffer limit", hugePayload, DecodeStatus::TooLarge},
                           // Shapes the format defines: the counts decide the output.
                           {"literal count 0 alone", Hex("01 00 00 00 00"), DecodeStatus::Ok, {}},
                           {"spare data ignored", Hex("02 00 00 00 00 05 41 42 43"), DecodeStatus::Ok, Repeat(0x41, 5)},
                           {"run shorter than 4", Hex("02 00 00 00 01 02 41 42"), DecodeStatus::Ok, Hex("41 42 42")},
                       });
}

// This format has no header, so an empty payload is simply an empty result.
TEST(MalformedPayloads, Shuffle) { Check(DecodeShuffle, {{"empty", {}, DecodeStatus::Ok, {}}}); }

TEST(MalformedPayloads, SortSwap) {
  // The smallest payload is K + 2 bytes: K itself and K + 1 table entries. With K = 255, the 256
  // bytes given are one short. A rank above K has no entry and is its own value, so with K = 0 and
  // entry 07 the ranks 00 01 02 give 07 01 02.
  Check(DecodeSortSwap,
        {
            {"empty", {}, DecodeStatus::BadPayload},
            {"table cut", Hex("05 01 02 03"), DecodeStatus::BadPayload},
            {"K 255, table cut", Concat({Hex("FF"), Repeat(0, 255)}), DecodeStatus::BadPayload},
            {"table only", Hex("00 00"), DecodeStatus::Ok, {}},
            {"ranks beyond K stand for themselves", Hex("00 07 00 01 02"), DecodeStatus::Ok, Hex("07 01 02")},
        });
}

TEST(MalformedPayloads, Separator) {
  // Nine bytes are the minimum: the flag and two four-byte lengths. Both lengths are checked
  // against what is left after the fields before them. Block 05 means runs of 2, 2 and 1, so a
  // single high byte cannot fill the second run. An empty block reads as runs of 1: flag 00 with
  // low 41 and high 42 43 gives C2 41 C3, but with flag 01 the third run needs a second low byte
  // and is refused.
  Check(
      DecodeSeparator,
      {
          {"empty", {}, DecodeStatus::BadPayload},
          {"eight bytes", Hex("01 00 00 00 00 00 00 00"), DecodeStatus::BadPayload},
          {"X negative", Hex("01 FF FF FF FF 00 00 00 00 41"), DecodeStatus::BadPayload},
          {"X beyond the payload", Hex("01 05 00 00 00 00 01 00 00 00 41"), DecodeStatus::BadPayload},
          {"X leaves no room for N", Hex("01 01 00 00 00 00 00 00 00"), DecodeStatus::BadPayload},
          {"N negative", Hex("01 01 00 00 00 00 FF FF FF FF 41"), DecodeStatus::BadPayload},
          {"N beyond the payload", Hex("01 01 00 00 00 00 02 00 00 00 41"), DecodeStatus::BadPayload},
          {"high run longer than the high bytes", Hex("01 | 01 00 00 00 | 05 | 03 00 00 00 | 41 42 43 | 41"),
           DecodeStatus::BadPayload},
          {"low run longer than the low bytes", Hex("01 | 01 00 00 00 | 3B | 03 00 00 00 | 41 42 43"),
           DecodeStatus::BadPayload},
          {"runs of the wrong kind", Hex("00 | 01 00 00 00 | 00 | 01 00 00 00 | 41"), DecodeStatus::BadPayload},
          // The format defines these: no bytes, or a block that runs out reading as runs of 1.
          {"nothing to decode", Hex("01 00 00 00 00 00 00 00 00"), DecodeStatus::Ok, {}},
          {"empty block, one low byte", Hex("01 | 00 00 00 00 | 01 00 00 00 | 41"), DecodeStatus::Ok, Hex("41"), true},
          {"empty block, alternating", Hex("00 | 00 00 00 00 | 01 00 00 00 | 41 | 42 43"), DecodeStatus::Ok,
           Hex("C2 41 C3"), true},
          {"empty block, runs not adding up",
           Hex("01 | 00 00 00 00 | 01 00 00 00 | 41 | 42 43"),
           DecodeStatus::BadPayload,
           {},
           true},
          {"empty block, low high low", Hex("01 | 00 00 00 00 | 02 00 00 00 | 41 43 | 42"), DecodeStatus::Ok,
           Hex("41 C2 43"), true},
      });
}

TEST(MalformedPayloads, VarBit) {
  // Class 0 repeats the previous byte, so it cannot come first. An absent class stream reads as
  // class 0 and is refused for the same reason, with the flag set. In the last case class 7 with
  // offset 7F gives 128 + 127 = FF, and the zeros read after the end repeat it up to the stated
  // count of 1000.
  Check(
      DecodeVariableBit,
      {
          {"empty", {}, DecodeStatus::BadPayload},
          {"seven bytes", Hex("01 00 00 00 01 00 00"), DecodeStatus::BadPayload},
          {"n negative", Hex("FF FF FF FF 00 00 00 00"), DecodeStatus::BadPayload},
          {"C negative", Hex("01 00 00 00 FF FF FF FF 01"), DecodeStatus::BadPayload},
          {"C beyond the payload", Hex("01 00 00 00 02 00 00 00 01"), DecodeStatus::BadPayload},
          {"first class 0", Hex("01 00 00 00 01 00 00 00 00 41"), DecodeStatus::BadPayload},
          {"no class stream at all", Hex("01 00 00 00 00 00 00 00"), DecodeStatus::BadPayload, {}, true},
          // Defined by the format: n = 0 is no bytes; streams that run out read as zeros.
          {"n zero", Hex("00 00 00 00 00 00 00 00"), DecodeStatus::Ok, {}},
          {"offset stream missing", Hex("04 00 00 00 01 00 00 00 01"), DecodeStatus::Ok, Repeat(0, 4), true},
          {"streams run out early", Hex("E8 03 00 00 01 00 00 00 07 | 7F"), DecodeStatus::Ok, Repeat(0xFF, 1000), true},
      });
}

// Prefixes and noisy copies of real payloads, and random bytes: every decoder
// either decodes or refuses, and a decoded result is bounded.
TEST(MalformedPayloads, NoiseNeverBreaksADecoder) {
  const std::vector<DecodeResult (*)(ByteSpan)> decoders = {DecodeRle, DecodeShuffle, DecodeSortSwap,
                                                            DecodeSeparator, DecodeVariableBit};
  std::mt19937 rng(31337);
  Bytes sample;
  for (int i = 0; i < 3000; ++i) sample.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? rng() : i / 50));
  const std::vector<Bytes> valid = {EncodeRle(sample), EncodeShuffle(sample), EncodeSortSwap(sample),
                                    EncodeSeparator(sample), EncodeVariableBit(sample)};
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    ASSERT_FALSE(valid[d].empty());
    std::vector<Bytes> payloads;
    for (std::size_t len = 0; len <= valid[d].size(); len += 1 + len / 16)
      payloads.emplace_back(valid[d].begin(), valid[d].begin() + static_cast<std::ptrdiff_t>(len));
    for (int i = 0; i < 300; ++i) {
      Bytes noisy = valid[d];
      const std::size_t at = rng() % noisy.size();
      const std::size_t len = 1 + rng() % 16;
      for (std::size_t k = at; k < noisy.size() && k < at + len; ++k) noisy[k] = static_cast<std::uint8_t>(rng());
      payloads.push_back(std::move(noisy));
      Bytes random(rng() % 64);
      for (auto& b : random) b = static_cast<std::uint8_t>(rng());
      payloads.push_back(std::move(random));
    }
    for (auto& p : payloads) {
      // Variable Bit decodes its stated count whatever the streams hold; keep it
      // small so that the loop stays quick.
      if (d == 4 && p.size() >= 4) p[3] = p[2] = 0;
      const ExactCopy exact(p);
      const DecodeResult r = decoders[d](exact);
      if (r.status != DecodeStatus::Ok) {
        EXPECT_FALSE(r.detail.empty());
        continue;
      }
      // Only RLE runs and Variable Bit's stated count can make more than the payload.
      if (d != 0 && d != 4) {
        EXPECT_LE(r.bytes.size(), p.size());
      }
      if (d == 4) {
        EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(p[0] | (p[1] << 8)));
      }
    }
  }
}

}  // namespace
