/*
 * Checks a number format of one, three or five bytes, in which a leading FF announces a longer
 * form. Values are compared with fixed bytes, then written one after another into a stream and
 * read back by a position that each read moves on. A read that fails leaves the position where it
 * was.
 */
#include "core/StoredNumber.h"

#include <gtest/gtest.h>

using zelvo::ReadStoredNumberAt;
using zelvo::ReadStoredNumber;
using zelvo::StoredNumberBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(StoredNumbers, TableOfForms) {
  // Three bytes hold v - 255, low byte first: 300 - 255 = 45 = 0x2D. Five bytes hold v - 65535, so
  // 100000 gives 34465 = 0x86A1. The exceptions are 510 + 256 * k, with k stored as the field: 766
  // has k = 1.
  const std::vector<std::pair<std::int32_t, Bytes>> cases = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0x00, 0x00}},
      {300, {0xFF, 0x2D, 0x00}},
      {509, {0xFF, 0xFE, 0x00}},
      {511, {0xFF, 0x00, 0x01}},
      {65'789, {0xFF, 0xFE, 0xFF}},
      {65'790, {0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {100'000, {0xFF, 0xFF, 0xA1, 0x86, 0x00}},
      {16'842'750, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // The values whose three-byte form would begin FF FF take a five-byte form
      // with a field below 255.
      {510, {0xFF, 0xFF, 0x00, 0x00, 0x00}},
      {766, {0xFF, 0xFF, 0x01, 0x00, 0x00}},
      {65'534, {0xFF, 0xFF, 0xFE, 0x00, 0x00}},
  };
  for (const auto& [v, bytes] : cases) {
    EXPECT_EQ(StoredNumberBytes(v), bytes) << v;
    EXPECT_EQ(ReadStoredNumber(bytes), v) << v;
  }
}

TEST(StoredNumbers, EveryValueReadsBackThroughTheStream) {
  Bytes stream;
  std::vector<std::int32_t> values;
  for (std::int32_t v = 0; v <= 70'000; ++v) values.push_back(v);
  for (std::int32_t v = 70'000; v <= zelvo::kStoredNumberMax; v += 9'973) values.push_back(v);
  // The stride can step over the largest value, so it is added by itself.
  values.push_back(zelvo::kStoredNumberMax);
  for (const auto v : values) zelvo::AppendStoredNumber(stream, v);
  std::size_t pos = 0;
  for (const auto v : values) {
    std::int32_t got = -1;
    ASSERT_TRUE(ReadStoredNumberAt(stream, pos, got));
    ASSERT_EQ(got, v);
  }
  EXPECT_EQ(pos, stream.size());
}

TEST(StoredNumbers, NoOneByteFormIs255AndTrailingBytesAreIgnored) {
  for (std::int32_t v = 0; v < 70'000; ++v) {
    const Bytes b = StoredNumberBytes(v);
    ASSERT_EQ(b.size() == 1, v < 255) << v;
  }
  EXPECT_EQ(ReadStoredNumber(Bytes{0xFF, 0x2D, 0x00, 0x12, 0x34}), 300);
}

TEST(StoredNumbers, TruncatedFormsAreRefused) {
  const std::vector<Bytes> cases = {{}, {0xFF}, {0xFF, 0x00}, {0xFF, 0xFF, 0x00, 0x00}};
  for (const auto& stream : cases) {
    std::size_t pos = 0;
    std::int32_t v = 7;
    EXPECT_FALSE(ReadStoredNumberAt(stream, pos, v)) << stream.size();
    EXPECT_EQ(pos, 0u);
  }
}

}  // namespace
