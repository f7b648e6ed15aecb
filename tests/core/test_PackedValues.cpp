#include <gtest/gtest.h>

#include <random>

#include "core/PackedValues.h"

using zelvo::kPackedValueMax;
using zelvo::PackedValues;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Packed(std::initializer_list<std::int32_t> values) {
  PackedValues w;
  for (const auto v : values) EXPECT_TRUE(w.Append(v)) << v;
  return w.Finish();
}

TEST(PackedValues, SingleValuesOnAFreshStream) {
  const std::vector<std::pair<std::int32_t, Bytes>> cases = {
      {0, {0x00}},
      {2, {0x02}},
      {3, {0x03}},
      {17, {0x3B}},
      {18, {0x3F, 0x00}},
      {272, {0xBF, 0x3F}},
      {273, {0xFF, 0x3F, 0x00, 0x00}},
      {69'903, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00}},
      {17'895'692, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0x3F}},
  };
  for (const auto& [v, bytes] : cases) {
    EXPECT_EQ(Packed({v}), bytes) << v;
    PackedValues r;
    r.StartReading(bytes);
    EXPECT_EQ(r.Read(), v);
    EXPECT_FALSE(r.Exhausted());
  }
}

TEST(PackedValues, FieldCountsAtTheLevelBorders) {
  // Byte length of a single value is ceil(bits / 8) for its number of fields.
  const std::vector<std::pair<std::int32_t, std::size_t>> cases = {
      {2, 1},     {3, 1},      {17, 1},     {18, 2},        {272, 2},        {273, 4},         {4'367, 4},
      {4'368, 6}, {69'902, 6}, {69'903, 8}, {1'118'477, 8}, {1'118'478, 11}, {kPackedValueMax, 11}};
  for (const auto& [v, length] : cases) EXPECT_EQ(Packed({v}).size(), length) << v;
}

TEST(PackedValues, NoTrailingByteWhenNothingIsPending) {
  PackedValues w;
  for (int i = 0; i < 24; ++i) w.Append(0);
  EXPECT_EQ(w.Finish(), Bytes(6, 0x00));
}

TEST(PackedValues, SequencesReadBackValueByValue) {
  std::vector<std::int32_t> values = {5, 7};
  for (std::int32_t v = 0; v <= 300; ++v) values.push_back(v);
  for (const std::int32_t border : {4'367, 69'902, 1'118'477, kPackedValueMax})
    for (std::int32_t v = border - 3; v <= border + 3 && v <= kPackedValueMax; ++v) values.push_back(v);
  std::mt19937 rng(99);
  for (int i = 0; i < 20'000; ++i) {
    const int level = static_cast<int>(rng() % 7);
    values.push_back(static_cast<std::int32_t>(rng() % (level == 6 ? kPackedValueMax + 1u : (1u << (4 * level + 2)))));
  }
  PackedValues w;
  for (const auto v : values) ASSERT_TRUE(w.Append(v));
  const Bytes content = w.Finish();
  PackedValues r;
  r.StartReading(content);
  for (const auto v : values) ASSERT_EQ(r.Read(), v);
  EXPECT_FALSE(r.Exhausted());
}

TEST(PackedValues, ValuesWithoutPackedForm) {
  PackedValues w;
  EXPECT_FALSE(w.Append(kPackedValueMax + 1));  // seven escape fields, 86 one bits
  Bytes expected(10, 0xFF);
  expected.push_back(0x3F);
  EXPECT_EQ(w.Finish(), expected);
  PackedValues negative;
  EXPECT_FALSE(negative.Append(-1));
  EXPECT_TRUE(negative.Finish().empty());
}

TEST(PackedValues, ReaderRunningOut) {
  PackedValues empty;
  empty.StartReading(Bytes{});
  EXPECT_EQ(empty.Read(), 0);
  EXPECT_TRUE(empty.Exhausted());

  // A refill that finds one of its three bytes reads the other two as 0: the
  // value 18 whose second byte is missing still reads back.
  PackedValues partial;
  partial.StartReading(Bytes{0x3F});
  EXPECT_EQ(partial.Read(), 18);
  EXPECT_FALSE(partial.Exhausted());
  // The remaining 10 bits are zero fields; after them the content has run out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(partial.Read(), 0);
  EXPECT_FALSE(partial.Exhausted());
  EXPECT_EQ(partial.Read(), 0);
  EXPECT_TRUE(partial.Exhausted());

  // A number cut inside its fourth field: that field finds no byte to refill from
  // and reads as 0, so the sum stops at the three escapes.
  const Bytes full = Packed({1'118'478});
  PackedValues cut;
  cut.StartReading(std::span(full).first(3));
  EXPECT_EQ(cut.Read(), 3 + 15 + 255);
  EXPECT_TRUE(cut.Exhausted());
}

}  // namespace
