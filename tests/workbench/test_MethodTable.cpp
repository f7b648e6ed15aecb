/*
 * Pins the table of methods that encoding, decoding and the menus rely on: which type bytes exist,
 * how a tag is laid out, which rows carry special flags and how a typed name finds its row.
 * Lookups are compared by address, so they have to return the row of the table itself.
 */
#include "workbench/MethodTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace zelvo;

namespace {

TEST(MethodTable, OneRowPerTagWithUniqueNames) {
  const std::set<int> expected = {0x01, 0x02, 0x04, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12,
                                  0x13, 0x14, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46, 0x50, 0x52};
  // Sets drop duplicates, so a size of 21 for names and menus proves that no two rows share one.
  std::set<int> types;
  std::set<std::string_view> names, menus;
  for (const auto& row : MethodTable()) {
    types.insert(row.typeByte);
    names.insert(row.cliName);
    menus.insert(row.menu.name);
    EXPECT_EQ(FindMethod(row.Tag()), &row);
  }
  EXPECT_EQ(types, expected);
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(menus.size(), 21u);
}

TEST(MethodTable, TagBytes) {
  EXPECT_EQ(MakeFormatType(0x01), 0x564C5A01u);  // 01 5A 4C 56 in a buffer
  EXPECT_EQ(MakeFormatType(0x52), 0x564C5A52u);
  EXPECT_EQ(FindMethod(0x01564C5Au), nullptr);   // 5A 4C 56 01: the letters first
}

TEST(MethodTable, OnlyX100HybridIsNotAutoDecodableAndTwoMenusAreDisabled) {
  std::set<int> notAuto, disabled;
  for (const auto& row : MethodTable()) {
    if (!row.autoDecodable) notAuto.insert(row.typeByte);
    if (!row.menu.enabled) disabled.insert(row.typeByte);
  }
  EXPECT_EQ(notAuto, (std::set<int>{0x42}));
  // The two flags are independent: 0x45 has a disabled menu entry but can still be decoded
  // automatically.
  EXPECT_EQ(disabled, (std::set<int>{0x42, 0x45}));
}

// Names ignore case, and digits are read as hexadecimal with or without the prefix, so 50 means
// 0x50. The value 150 must not be cut to its low byte, which would wrongly find the row of 0x50.
TEST(MethodTable, NamesAndHexResolve) {
  EXPECT_EQ(FindMethodByName("zlib")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("ZLIB")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("50")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("0x50")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("0X0a")->typeByte, 0x0A);
  EXPECT_EQ(FindMethodByName("sort-swap")->typeByte, 0x04);
  EXPECT_EQ(FindMethodByName("99"), nullptr);
  EXPECT_EQ(FindMethodByName("0x"), nullptr);
  EXPECT_EQ(FindMethodByName("zip"), nullptr);
  EXPECT_EQ(FindMethodByName("150"), nullptr);
}

}  // namespace
