// Encode then decode over random and structured inputs, for every byte-level codec.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"
#include "core/ByteIO.h"
#include "tests/support/HexBytes.h"

using namespace zelvo;
using zelvo::testing::Concat;
using zelvo::testing::Repeat;

namespace {

// Checks five encode and decode pairs against one shared list of named inputs. The round-trip test
// walks the table from Codecs, encodes each entry of Inputs, decodes the payload and wants the
// original bytes back; a second test measures payload sizes and length fields without decoding,
// and a third runs Shuffle backwards, from arbitrary payload to bytes to payload. An empty payload
// means the encoder refused, so Inputs holds no empty entry, which could not be told from a
// refusal. The generator seeds are fixed, so a failing name can be reproduced.
struct Codec {
  const char* name;
  Bytes (*encode)(ByteSpan);
  DecodeResult (*decode)(ByteSpan);
  bool mayRefuse;
};

const std::vector<Codec>& Codecs() {
  static const std::vector<Codec> codecs = {
      {"RLE", EncodeRle, DecodeRle, true},           {"Shuffle", EncodeShuffle, DecodeShuffle, false},
      {"SortSwap", EncodeSortSwap, DecodeSortSwap, false}, {"Separator", EncodeSeparator, DecodeSeparator, false},
      {"VarBit", EncodeVariableBit, DecodeVariableBit, false},
  };
  return codecs;
}

// Both bounds are inclusive, so 0x7F to 0x80 draws from exactly two values. The distribution works
// on int because the standard does not allow it for byte-sized types.
Bytes Random(std::mt19937& rng, std::size_t n, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(d(rng));
  return b;
}

// Literal stretch of `n` bytes without four equal bytes in a row.
Bytes NoRuns(std::size_t n, std::uint8_t salt) {
  Bytes b(n);
  // Salt 0x11 gives 11 62 B3 11 62 and so on: neighbours always differ, even where the sum wraps
  // past 255.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(salt + (i % 3) * 0x51);
  return b;
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  // One generator serves all the random entries, so adding or moving a draw changes the bytes of
  // those that follow.
  std::mt19937 rng(2024);
  for (std::size_t n = 1; n <= 70; ++n) {
    inputs.emplace_back("random/" + std::to_string(n), Random(rng, n, 0, 255));
    inputs.emplace_back("twovalues/" + std::to_string(n), Random(rng, n, 0x7F, 0x80));
  }
  // Runs of every length 1 ... 600 on their own and between literal stretches,
  // which covers the stored-number borders 254/255 and the values 510 and 511.
  Bytes allRuns;
  for (std::size_t len = 1; len <= 600; ++len) {
    // The literals end in 62 and begin again with 22, so neither side lengthens the run of 41
    // beyond len.
    inputs.emplace_back("run/" + std::to_string(len), Concat({NoRuns(5, 0x11), Repeat(0x41, len), NoRuns(5, 0x22)}));
    inputs.emplace_back("literals/" + std::to_string(len),
                        Concat({Repeat(0x00, 8), NoRuns(len, 0x33), Repeat(0xFF, 8)}));
    // Neighbouring runs differ by 7 modulo 256 and so cannot merge; run 37 wraps from 259 to 3.
    allRuns.insert(allRuns.end(), len, static_cast<std::uint8_t>(len * 7));
  }
  inputs.emplace_back("runs1-600", allRuns);
  for (const std::size_t len : {766u, 1022u, 65'533u, 65'534u, 65'535u, 65'789u, 65'790u, 65'791u, 131'070u}) {
    inputs.emplace_back("bigrun/" + std::to_string(len), Concat({Repeat(0x05, len), NoRuns(3, 1)}));
    inputs.emplace_back("bigliterals/" + std::to_string(len), Concat({NoRuns(len, 9), Repeat(0x05, 2000)}));
  }
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  inputs.emplace_back("all256", all);
  Bytes allRepeated;
  for (int v = 0; v < 256; ++v) allRepeated.insert(allRepeated.end(), 5, static_cast<std::uint8_t>(255 - v));
  inputs.emplace_back("all256x5", allRepeated);
  // A few megabytes: random, narrow bands, runs and text.
  inputs.emplace_back("random/3M", Random(rng, 3'000'000, 0, 255));
  inputs.emplace_back("low/2M", Random(rng, 2'000'000, 0, 20));
  Bytes runny;
  while (runny.size() < 2'000'000) {
    const auto len = static_cast<std::size_t>(1 + rng() % 40);
    // Neighbouring draws may hit the same value, so a run can exceed 40; the last one may end up
    // to 39 bytes past the limit.
    runny.insert(runny.end(), len, static_cast<std::uint8_t>(rng() % 256));
  }
  inputs.emplace_back("runs/2M", runny);
  std::string text;
  while (text.size() < 1'500'000) text += "Zelvo opens one file at a time; every buffer begins with its tag.\n";
  inputs.emplace_back("text/1.5M", Bytes(text.begin(), text.end()));
  inputs.emplace_back("zeros/4M", Repeat(0, 4'000'000));
  return inputs;
}

TEST(BytesRoundTrip, EveryCodecOnEveryInput) {
  const auto inputs = Inputs();
  for (const auto& codec : Codecs()) {
    int accepted = 0;
    for (const auto& [name, input] : inputs) {
      const Bytes payload = codec.encode(input);
      if (payload.empty()) {
        ASSERT_TRUE(codec.mayRefuse) << codec.name << " refused " << name;
        continue;
      }
      ++accepted;
      const DecodeResult r = codec.decode(payload);
      ASSERT_EQ(r.status, DecodeStatus::Ok) << codec.name << " " << name << ": " << r.detail;
      ASSERT_EQ(r.bytes, input) << codec.name << " " << name;
      ASSERT_FALSE(r.streamExhausted) << codec.name << " " << name;
    }
    // Without this floor a codec that refused nearly everything could still pass, since permitted
    // refusals are skipped.
    EXPECT_GT(accepted, 100) << codec.name;
  }
}

TEST(BytesRoundTrip, PayloadSizesFollowTheirFormats) {
  for (const auto& [name, input] : Inputs()) {
    const std::size_t n = input.size();
    const Bytes rle = EncodeRle(input);
    if (!rle.empty()) {
      EXPECT_LE(rle.size(), n) << name;
    }
    EXPECT_EQ(EncodeShuffle(input).size(), n) << name;
    const Bytes sortSwap = EncodeSortSwap(input);
    EXPECT_EQ(sortSwap.size(), n + sortSwap[0] + 2u) << name;
    const Bytes separator = EncodeSeparator(input);
    EXPECT_EQ(separator.size(), 9 + ReadLE32(separator, 1) + n) << name;
    const Bytes varBit = EncodeVariableBit(input);
    EXPECT_EQ(ReadLE32(varBit, 0), n) << name;
    // This is 3n bits rounded up to whole bytes: n = 3 gives 16 / 8 = 2.
    EXPECT_EQ(ReadLE32(varBit, 4), (3 * n + 7) / 8) << name;
  }
}

TEST(BytesRoundTrip, EveryShufflePayloadIsValid) {
  std::mt19937 rng(5);
  for (std::size_t n = 0; n <= 300; ++n) {
    const Bytes payload = Random(rng, n, 0, 255);
    const DecodeResult r = DecodeShuffle(payload);
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    // Decoding must lose nothing: if two payloads gave the same bytes, at least one of them would
    // not come back here.
    EXPECT_EQ(EncodeShuffle(r.bytes), payload);
  }
}

}  // namespace
