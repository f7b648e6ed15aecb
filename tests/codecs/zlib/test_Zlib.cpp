#include "codecs/zlib/Zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "core/ByteIO.h"

using namespace zelvo;

namespace {

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

TEST(ZLibMethod, RoundTrips) {
  const std::string text = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps again.";
  const std::vector<Bytes> inputs = {Bytes(1000, 0), Bytes(text.begin(), text.end()), Bytes(100'000, 0x41)};
  for (const auto& input : inputs) {
    const Bytes payload = EncodeZlib(input);
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(ReadLE32(payload, 0), input.size());
    EXPECT_LE(payload.size() - 4, input.size());
    const DecodeResult r = DecodeZlib(payload);
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    EXPECT_EQ(r.bytes, input);
  }
}

TEST(ZLibMethod, ThousandZerosGiveLengthAndLevelNineStream) {
  const Bytes input(1000, 0);
  const Bytes payload = EncodeZlib(input);
  ASSERT_GE(payload.size(), 4u);
  EXPECT_EQ((Bytes(payload.begin(), payload.begin() + 4)), (Bytes{0xE8, 0x03, 0x00, 0x00}));
  Bytes expected(compressBound(1000));
  uLongf len = expected.size();
  ASSERT_EQ(compress2(expected.data(), &len, input.data(), 1000, 9), Z_OK);
  expected.resize(len);
  EXPECT_EQ(Bytes(payload.begin() + 4, payload.end()), expected);
}

TEST(ZLibMethod, RefusesWhatItCannotShrink) {
  EXPECT_TRUE(EncodeZlib(Bytes{0x41}).empty());  // one byte takes a 9-byte stream
  EXPECT_TRUE(EncodeZlib(Random(4096, 1)).empty());
}

TEST(ZLibMethod, ShortInflationIsPaddedWithZeros) {
  const Bytes input(50, 0x41);
  Bytes payload = EncodeZlib(input);
  WriteLE32(payload.data(), 80);
  const DecodeResult r = DecodeZlib(payload);
  ASSERT_EQ(r.status, DecodeStatus::Ok);
  ASSERT_EQ(r.bytes.size(), 80u);
  EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 50), input);
  EXPECT_EQ(Bytes(r.bytes.begin() + 50, r.bytes.end()), Bytes(30, 0));
}

TEST(ZLibMethod, RefusesBuffersThatAreNotEncoderOutput) {
  const Bytes good = EncodeZlib(Bytes(1000, 7));
  Bytes cut(good.begin(), good.end() - 3);
  Bytes longer = good;
  WriteLE32(longer.data(), 999);  // inflates to more than the stored length
  Bytes zero = good;
  WriteLE32(zero.data(), 0);
  Bytes negative = good;
  WriteLE32(negative.data(), 0x80000000u);
  Bytes huge = good;
  WriteLE32(huge.data(), 0x7FFFFFFFu);
  Bytes flipped = good;
  flipped[6] ^= 0x55;
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},        {"four bytes", {1, 0, 0, 0}}, {"cut short", cut},   {"inflates past n", longer},
      {"n = 0", zero},      {"n < 0", negative},          {"n huge", huge},     {"flipped", flipped},
  };
  for (const auto& [name, payload] : cases) EXPECT_NE(DecodeZlib(payload).status, DecodeStatus::Ok) << name;
}

}  // namespace
