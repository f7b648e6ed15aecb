// The exact bytes of each byte-level format on worked examples, in both directions.
#include <gtest/gtest.h>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SlidingWindow.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"
#include "core/StoredNumber.h"
#include "tests/support/HexBytes.h"

using namespace zelvo;
using zelvo::testing::Concat;
using zelvo::testing::Hex;
using zelvo::testing::Repeat;

namespace {

// Pins each format byte for byte: an input is encoded and compared with a hand-written payload,
// then that same payload is decoded and compared with the input. Most tests walk a table of these
// examples and leave the decoding half to one shared check. The remaining ones build inputs around
// a limit, such as the largest stored number or the smallest size RLE accepts, where writing every
// byte out would be impractical.
struct Example {
  const char* name;
  Bytes input;
  Bytes payload;  // empty: the encoder refuses
};

// The status check is fatal, so a refusal prints its detail and the bytes are not compared. Real
// encoder output must also decode without reading past the end of a bit stream, hence the last
// check.
void ExpectDecodes(DecodeResult (*decode)(ByteSpan), const Example& e) {
  const DecodeResult r = decode(e.payload);
  ASSERT_EQ(r.status, DecodeStatus::Ok) << e.name << ": " << r.detail;
  EXPECT_EQ(r.bytes, e.input) << e.name;
  EXPECT_FALSE(r.streamExhausted) << e.name;
}

TEST(RLEFormat, WorkedExamples) {
  // A payload is the byte length of the counts, the counts, then the data. Counts alternate
  // between literals and runs, beginning with literals, so 00 0A 02 05 reads as no literals, ten
  // of 41, two literals, five of 44. A count of 300 is FF 2D 00, that is 255 + 45. The encoder
  // refuses only a payload longer than its input: seven equal bytes give seven and pass, while 41
  // 41 41 41 42 would need nine.
  const std::vector<Example> cases = {
      {"ten 41, 42 43, five 44", Concat({Repeat(0x41, 10), Hex("42 43"), Repeat(0x44, 5)}),
       Hex("04 00 00 00 | 00 0A 02 05 | 41 42 43 44")},
      {"three hundred 41", Repeat(0x41, 300), Hex("04 00 00 00 | 00 FF 2D 00 | 41")},
      {"seven 41, exactly as long", Repeat(0x41, 7), Hex("02 00 00 00 00 07 41")},
      {"run of 4 first", Concat({Repeat(0x41, 4), Repeat(0x42, 10)}), Hex("04 00 00 00 | 00 04 00 0A | 41 42")},
      {"ends in a short run", Concat({Repeat(0x41, 8), Hex("42 43 43 43")}),
       Hex("03 00 00 00 | 00 08 04 | 41 42 43 43 43")},
      {"run of 510 (collision remedy)", Repeat(0x41, 510), Hex("06 00 00 00 | 00 FF FF 00 00 00 | 41")},
      {"run of 65,790", Repeat(0x00, 65'790), Hex("06 00 00 00 | 00 FF FF FF 00 00 | 00")},
      {"41 41 41 41 42", Hex("41 41 41 41 42"), {}},
      {"runs of three", Hex("41 41 41 42 42 42"), {}},
  };
  for (const auto& e : cases) {
    EXPECT_EQ(EncodeRle(e.input), e.payload) << e.name;
    // A refused input has no payload to decode.
    if (!e.payload.empty()) ExpectDecodes(DecodeRle, e);
  }
}

TEST(RLEFormat, EveryInputOfOneToSixBytesIsRefused) {
  for (std::size_t n = 1; n <= 6; ++n) {
    for (std::uint32_t pattern = 0; pattern < (1u << n); ++pattern) {
      Bytes input;
      // Each bit of pattern picks 41 or 42. None of these can fit: one run needs at least 4 + 2 +
      // 1 = 7 bytes, and n literals alone need n + 5.
      for (std::size_t i = 0; i < n; ++i) input.push_back(static_cast<std::uint8_t>(0x41 + ((pattern >> i) & 1)));
      EXPECT_TRUE(EncodeRle(input).empty()) << n << "/" << pattern;
    }
  }
}

TEST(RLEFormat, RunsBeyondTheStoredNumberRangeAreSplit) {
  constexpr auto kMax = static_cast<std::size_t>(kStoredNumberMax);
  // One byte more than a stored number holds: max - 3 and 4, a literal count 0 between.
  {
    const Bytes input = Repeat(0x41, kMax + 1);
    // Splitting off just the one extra byte would leave a run below the minimum of 4, so the first
    // part gives up three bytes. Both parts carry their own data byte, which is why 41 appears
    // twice.
    const Bytes expected = Concat({Hex("08 00 00 00 | 00"), StoredNumberBytes(kStoredNumberMax - 3), Hex("00 04 | 41 41")});
    EXPECT_EQ(EncodeRle(input), expected);
    const DecodeResult r = DecodeRle(expected);
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    EXPECT_EQ(r.bytes, input);
  }
  // max + 4 splits into max and 4; exactly max stays one run.
  {
    const Bytes input = Repeat(0x42, kMax + 4);
    EXPECT_EQ(EncodeRle(input), Concat({Hex("08 00 00 00 | 00 FF FF FF FF FF 00 04 | 42 42")}));
    EXPECT_EQ(EncodeRle(Repeat(0x42, kMax)), Hex("06 00 00 00 | 00 FF FF FF FF FF | 42"));
  }
}

TEST(RLEFormat, LiteralStretchBeyondTheStoredNumberRangeIsRefused) {
  constexpr auto kMax = static_cast<std::size_t>(kStoredNumberMax);
  // A literal stretch one byte too long, then a long run that would otherwise make
  // the payload shorter than the input.
  Bytes input(kMax + 1);
  // Neighbouring bytes differ and none is 0x41, so the stretch stays one literal and the appended
  // run cannot merge with it.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i % 3);
  Bytes withRun = input;
  withRun.insert(withRun.end(), 1000, 0x41);
  EXPECT_TRUE(EncodeRle(withRun).empty());
  // One byte shorter, the same shape is written.
  Bytes fits(input.begin(), input.end() - 1);
  fits.insert(fits.end(), 1000, 0x41);
  const Bytes payload = EncodeRle(fits);
  ASSERT_FALSE(payload.empty());
  // Four length bytes, then eight bytes of counts: the largest literal count in five, and the run
  // of 1000 as FF E9 02, since 1000 - 255 = 745 = 0x02E9.
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 12), Hex("08 00 00 00 | FF FF FF FF FF | FF E9 02"));
}

TEST(ShuffleFormat, WorkedExamples) {
  // After the first byte, each output is the previous input byte minus the current one, modulo
  // 256: 10 - 20 gives F0, and 00 - FF gives 01.
  const std::vector<Example> cases = {
      {"slope", Hex("10 20 30"), Hex("10 F0 F0")},
      {"wrapping", Hex("00 FF 00 01"), Hex("00 01 FF FF")},
      {"run", Hex("41 41 41 41"), Hex("41 00 00 00")},
      {"single byte", Hex("7F"), Hex("7F")},
  };
  for (const auto& e : cases) {
    EXPECT_EQ(EncodeShuffle(e.input), e.payload) << e.name;
    ExpectDecodes(DecodeShuffle, e);
  }
}

Bytes IdentityFrom(int first, int last) {
  Bytes out;
  // Both ends are included, and the int counter lets last be 0xFF without wrapping round.
  for (int v = first; v <= last; ++v) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(SortSwapFormat, WorkedExamples) {
  // The layout is K, the values of ranks 0 to K, then the rank of every input byte. Ranks go by
  // falling frequency, and the table stops where the remaining ranks equal their values. In 05 05
  // 05 00, rank 0 is 05, rank 1 is 00, and 01 to 04 move to ranks 2 to 5; rank 6 is 06 again, so K
  // is 5. One entry is written even when nothing moves.
  const std::vector<Example> cases = {
      {"three ranks", Hex("00 00 00 01 01 01 01 01 02"), Hex("01 | 01 00 | 01 01 01 00 00 00 00 00 02")},
      {"05 05 05 00", Hex("05 05 05 00"), Hex("05 | 05 00 01 02 03 04 | 00 00 00 01")},
      {"tie goes to the smaller value", Hex("41 42 42 41"),
       Concat({Hex("42 | 41 42"), IdentityFrom(0x00, 0x40), Hex("00 01 01 00")})},
      {"all identity: K 0, entry 00", Hex("00 00 00 00 00"), Hex("00 | 00 | 00 00 00 00 00")},
      {"all identity with several values", Hex("00 00 00 01 01 02"), Hex("00 | 00 | 00 00 00 01 01 02")},
      {"FF occurs, 01 does not: whole table", Hex("FF FF 00"),
       Concat({Hex("FF | FF 00"), IdentityFrom(0x01, 0xFE), Hex("00 00 01")})},
  };
  for (const auto& e : cases) {
    EXPECT_EQ(EncodeSortSwap(e.input), e.payload) << e.name;
    ExpectDecodes(DecodeSortSwap, e);
  }
}

TEST(SeparatorFormat, WorkedExamples) {
  // The first byte is 1 when the input starts with a low run. Run lengths are stored less one:
  // runs of 2, 2 and 1 become 1, 1, 0, packed from the low bits in two-bit fields as 05. High
  // bytes lose their top bit, so C1 is kept as 41.
  const std::vector<Example> cases = {
      {"low, high, low", Hex("41 42 C1 C2 43"), Hex("01 | 01 00 00 00 | 05 | 03 00 00 00 | 41 42 43 | 41 42")},
      {"low only", Hex("41 42 43"), Hex("01 | 01 00 00 00 | 02 | 03 00 00 00 | 41 42 43")},
      {"high only", Hex("C1 C2"), Hex("00 | 01 00 00 00 | 01 | 00 00 00 00 | 41 42")},
      {"one byte", Hex("41"), Hex("01 | 01 00 00 00 | 00 | 01 00 00 00 | 41")},
      {"high first, 80 and FF", Hex("80 FF 00 7F 80"), Hex("00 | 01 00 00 00 | 05 | 02 00 00 00 | 00 7F | 00 7F 00")},
  };
  for (const auto& e : cases) {
    EXPECT_EQ(EncodeSeparator(e.input), e.payload) << e.name;
    ExpectDecodes(DecodeSeparator, e);
  }
}

TEST(VarBitFormat, WorkedExamples) {
  // Byte count and class-stream size come first. The first 41 is class 6 with offset 1 from 40;
  // the three repeats are class 0 and store no offset, so the classes take 12 bits, or two bytes.
  const std::vector<Example> cases = {
      {"41 41 41 41", Hex("41 41 41 41"), Hex("04 00 00 00 | 02 00 00 00 | 06 00 | 01")},
      {"every class", Hex("00 07 08 10 30 40 80 FF FF"),
       Hex("09 00 00 00 | 04 00 00 00 | 89 56 FF 00 | 38 00 00 C0 1F")},
  };
  for (const auto& e : cases) {
    EXPECT_EQ(EncodeVariableBit(e.input), e.payload) << e.name;
    ExpectDecodes(DecodeVariableBit, e);
  }
}

TEST(VarBitFormat, CostsPerByte) {
  EXPECT_EQ(EncodeVariableBit(Repeat(0x41, 100)).size(), 47u);  // 8 + 38 + 1
  // Repeats cost 3 bits whatever the value; a differing byte of 128 or more costs 10.
  EXPECT_EQ(EncodeVariableBit(Repeat(0xFF, 8)).size(), 8u + 3u + 1u);
  Bytes alternating;
  for (int i = 0; i < 80; ++i) alternating.push_back(i % 2 ? 0x80 : 0xFF);
  // No byte equals the one before it, so 80 bytes cost 240 class bits and 560 offset bits.
  EXPECT_EQ(EncodeVariableBit(alternating).size(), 8u + 30u + 70u);
}

TEST(SlidingWindow, BothDirectionsAreEmpty) {
  EXPECT_TRUE(EncodeSlidingWindow(Hex("41 42 43")).empty());
  const DecodeResult r = DecodeSlidingWindow(Hex("41 42 43"));
  EXPECT_EQ(r.status, DecodeStatus::Ok);
  EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
