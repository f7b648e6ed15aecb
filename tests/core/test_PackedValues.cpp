#include <gtest/gtest.h>

#include <random>

#include "core/XValue2.h"

using zelvo::kXValue2Max;
using zelvo::XValue2;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Packed(std::initializer_list<std::int32_t> values) {
  XValue2 w;
  for (const auto v : values) EXPECT_TRUE(w.SaveX(v)) << v;
  return w.Content();
}

TEST(XValue2, SingleValuesOnAFreshStream) {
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
    XValue2 r;
    r.SetContent(bytes);
    EXPECT_EQ(r.LoadX(), v);
    EXPECT_FALSE(r.Exhausted());
  }
}

TEST(XValue2, FieldCountsAtTheLevelBorders) {
  // Byte length of a single value is ceil(bits / 8) for its number of fields.
  const std::vector<std::pair<std::int32_t, std::size_t>> cases = {
      {2, 1},     {3, 1},      {17, 1},     {18, 2},        {272, 2},        {273, 4},         {4'367, 4},
      {4'368, 6}, {69'902, 6}, {69'903, 8}, {1'118'477, 8}, {1'118'478, 11}, {kXValue2Max, 11}};
  for (const auto& [v, length] : cases) EXPECT_EQ(Packed({v}).size(), length) << v;
}

TEST(XValue2, NoTrailingByteWhenNothingIsPending) {
  XValue2 w;
  for (int i = 0; i < 24; ++i) w.SaveX(0);
  EXPECT_EQ(w.Content(), Bytes(6, 0x00));
}

TEST(XValue2, SequencesReadBackValueByValue) {
  std::vector<std::int32_t> values = {5, 7};
  for (std::int32_t v = 0; v <= 300; ++v) values.push_back(v);
  for (const std::int32_t border : {4'367, 69'902, 1'118'477, kXValue2Max})
    for (std::int32_t v = border - 3; v <= border + 3 && v <= kXValue2Max; ++v) values.push_back(v);
  std::mt19937 rng(99);
  for (int i = 0; i < 20'000; ++i) {
    const int level = static_cast<int>(rng() % 7);
    values.push_back(static_cast<std::int32_t>(rng() % (level == 6 ? kXValue2Max + 1u : (1u << (4 * level + 2)))));
  }
  XValue2 w;
  for (const auto v : values) ASSERT_TRUE(w.SaveX(v));
  const Bytes content = w.Content();
  XValue2 r;
  r.SetContent(content);
  for (const auto v : values) ASSERT_EQ(r.LoadX(), v);
  EXPECT_FALSE(r.Exhausted());
}

TEST(XValue2, ValuesWithoutPackedForm) {
  XValue2 w;
  EXPECT_FALSE(w.SaveX(kXValue2Max + 1));  // seven escape fields, 86 one bits
  Bytes expected(10, 0xFF);
  expected.push_back(0x3F);
  EXPECT_EQ(w.Content(), expected);
  XValue2 negative;
  EXPECT_FALSE(negative.SaveX(-1));
  EXPECT_TRUE(negative.Content().empty());
}

TEST(XValue2, ReaderRunningOut) {
  XValue2 empty;
  empty.SetContent(Bytes{});
  EXPECT_EQ(empty.LoadX(), 0);
  EXPECT_TRUE(empty.Exhausted());

  // A refill that finds one of its three bytes reads the other two as 0: the
  // value 18 whose second byte is missing still reads back.
  XValue2 partial;
  partial.SetContent(Bytes{0x3F});
  EXPECT_EQ(partial.LoadX(), 18);
  EXPECT_FALSE(partial.Exhausted());
  // The remaining 10 bits are zero fields; after them the content has run out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(partial.LoadX(), 0);
  EXPECT_FALSE(partial.Exhausted());
  EXPECT_EQ(partial.LoadX(), 0);
  EXPECT_TRUE(partial.Exhausted());

  // A number cut inside its fourth field: that field finds no byte to refill from
  // and reads as 0, so the sum stops at the three escapes.
  const Bytes full = Packed({1'118'478});
  XValue2 cut;
  cut.SetContent(std::span(full).first(3));
  EXPECT_EQ(cut.LoadX(), 3 + 15 + 255);
  EXPECT_TRUE(cut.Exhausted());
}

}  // namespace
