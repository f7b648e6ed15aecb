#include "codecs/zlib/Zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// Fed in chunks, the stream is the one compress2 writes at level 9 in one call,
// also where the input spans many chunks or the stream does not fit.
TEST(ZLibMethod, ChunkedStreamIsCompress2sStream) {
  Bytes text;
  for (int i = 0; text.size() < 3'000'000; ++i) {
    const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of a table of numbers\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes mixed = Random(700'000, 3);
  mixed.insert(mixed.end(), 900'000, 0);
  for (const Bytes& input : {text, mixed, Random(600'000, 4), Bytes(5'000'000, 0)}) {
    std::vector<std::uint64_t> reported;
    const Bytes payload = EncodeZlibInChunks(input, [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, input.size());
      reported.push_back(done);
      return true;
    });
    Bytes expected(compressBound(static_cast<uLong>(input.size())));
    uLongf len = static_cast<uLongf>(input.size());
    if (compress2(expected.data(), &len, input.data(), static_cast<uLong>(input.size()), 9) != Z_OK) {
      EXPECT_TRUE(payload.empty());
      continue;
    }
    expected.resize(len);
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(Bytes(payload.begin() + 4, payload.end()), expected);
    EXPECT_GT(reported.size(), 1u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    std::vector<std::uint64_t> decodedAt;
    const DecodeResult r = DecodeZlibInChunks(payload, [&](std::uint64_t done, std::uint64_t) {
      decodedAt.push_back(done);
      return true;
    });
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    EXPECT_EQ(r.bytes, input);
    EXPECT_FALSE(decodedAt.empty());
  }
}

TEST(ZLibMethod, StopsWhenAskedAndPeeksAPrefix) {
  const Bytes input(3'000'000, 0x41);
  int calls = 0;
  const auto stopSecond = [&](std::uint64_t, std::uint64_t) { return ++calls < 2; };
  EXPECT_TRUE(EncodeZlibInChunks(input, stopSecond).empty());
  EXPECT_EQ(calls, 2);
  // A stream whose input spans several chunks, stopped in the middle.
  Bytes noisy = Random(1'500'000, 5);
  noisy.insert(noisy.end(), 1'500'000, 0);
  const Bytes payload = EncodeZlib(noisy);
  ASSERT_FALSE(payload.empty());
  calls = 0;
  const DecodeResult stopped = DecodeZlibInChunks(payload, stopSecond);
  EXPECT_EQ(stopped.status, DecodeStatus::BadPayload);
  EXPECT_EQ(stopped.detail, "cancelled");
  EXPECT_EQ(DecodeZlibPrefix(payload, 6), Bytes(noisy.begin(), noisy.begin() + 6));
  EXPECT_EQ(DecodeZlibPrefix(EncodeZlib(Bytes(100, 9)), 1000), Bytes(100, 9));
  EXPECT_TRUE(DecodeZlibPrefix(Bytes{5, 0, 0, 0, 0xFF, 0xFF}, 4).empty());
}

}  // namespace

TEST(ZLibMethod, EveryStoredLengthUpToTheLimitGetsItsArea) {
  // 50 5A 4C 56 | n = 10,321 | a stream of the one byte 'A': far more than the
  // stream can inflate to, still the inflated byte and then zeros.
  const Bytes payload{0x51, 0x28, 0x00, 0x00, 0x78, 0xDA, 0x73, 0x04, 0x00, 0x00, 0x42, 0x00, 0x42};
  const DecodeResult r = DecodeZlib(payload);
  ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
  ASSERT_EQ(r.bytes.size(), 10'321u);
  EXPECT_EQ(r.bytes[0], 'A');
  EXPECT_EQ(std::count(r.bytes.begin() + 1, r.bytes.end(), 0), 10'320);

  SetSizeLimit(10'320);
  EXPECT_EQ(DecodeZlib(payload).status, DecodeStatus::TooLarge);
  SetSizeLimit(10'321);
  EXPECT_EQ(DecodeZlib(payload).status, DecodeStatus::Ok);
  SetSizeLimit(kDefaultSizeLimit);
}
