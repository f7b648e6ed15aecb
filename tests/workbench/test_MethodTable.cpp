#include "workbench/MethodTable.h"

#include <gtest/gtest.h>

#include <set>

#include "codecs/transform/Transform.h"

using namespace zelvo;

namespace {

TEST(MethodTable, OneRowPerTagWithUniqueNames) {
  const std::set<int> expected = {0x01, 0x02, 0x04, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12,
                                  0x13, 0x14, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46, 0x50, 0x52,
                                  0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x70, 0x71, 0x72};
  std::set<int> types;
  std::set<std::string_view> names, menus;
  for (const auto& row : MethodTable()) {
    types.insert(row.typeByte);
    names.insert(row.cliName);
    menus.insert(row.menu.name);
    EXPECT_EQ(FindMethod(row.Tag()), &row);
  }
  EXPECT_EQ(types, expected);
  EXPECT_EQ(names.size(), 31u);
  EXPECT_EQ(menus.size(), 31u);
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

// The transform codecs name their own type bytes; a header is read by the
// row's type byte, so the two must be the same numbers.
TEST(MethodTable, TransformTypeConstantsAreTheirRowsTypeBytes) {
  const std::pair<std::uint8_t, std::string_view> constants[] = {
      {kTransposeType, "transpose"}, {kDeltaType, "delta"},          {kXorType, "xor"},
      {kBitPlanesType, "bit-planes"}, {kGridType, "grid"},           {kBranchX86Type, "branch-x86"},
      {kBranchArm64Type, "branch-arm64"}};
  for (const auto& [typeByte, name] : constants) {
    const MethodRow* row = FindMethodByTypeByte(typeByte);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->cliName, name);
  }
}

TEST(MethodTable, NamesAndHexResolve) {
  EXPECT_EQ(FindMethodByName("zlib")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("ZLIB")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("50")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("0x50")->typeByte, 0x50);
  EXPECT_EQ(FindMethodByName("0X0a")->typeByte, 0x0A);
  EXPECT_EQ(FindMethodByName("sort-swap")->typeByte, 0x04);
  EXPECT_EQ(FindMethodByName("zstd")->typeByte, 0x70);
  EXPECT_EQ(FindMethodByName("XZ")->typeByte, 0x71);
  EXPECT_EQ(FindMethodByName("0x72")->typeByte, 0x72);
  EXPECT_EQ(FindMethodByName("99"), nullptr);
  EXPECT_EQ(FindMethodByName("0x"), nullptr);
  EXPECT_EQ(FindMethodByName("zip"), nullptr);
  EXPECT_EQ(FindMethodByName("150"), nullptr);
}

// Every row's menu item names and captions, as the window's object names and
// the tests that find its items by them know them.
TEST(MethodTable, MenuItemNamesOfEveryRow) {
  struct Names {
    int typeByte;
    std::string_view submenu, encodeItem, encodeCaption, decodeItem, decodeCaption;
  };
  const Names expected[] = {
      {0x50, "mnuZLib", "mnuZLibCompress", "&Compress", "mnuZLibDeCompress", "&DeCompress"},
      {0x70, "mnuZstandard", "mnuZstandardCompress", "&Compress", "mnuZstandardDeCompress", "&DeCompress"},
      {0x71, "mnuXZ", "mnuXZCompress", "&Compress", "mnuXZDeCompress", "&DeCompress"},
      {0x72, "mnuBrotli", "mnuBrotliCompress", "&Compress", "mnuBrotliDeCompress", "&DeCompress"},
      {0x01, "mnuCompressRLE", "mnuCompressRLECompress", "&Compress", "mnuCompressRLEDeCompress", "&DeCompress"},
      {0x40, "mnuCompress64", "mnuCompress64Compress", "&Compress", "mnuCompress64DeCompress", "&DeCompress"},
      {0x41, "mnuCompress100", "mnuCompress100Compress", "&Compress", "mnuCompress100DeCompress", "&DeCompress"},
      {0x43, "mnuCompress128", "mnuCompress128Compress", "&Compress", "mnuCompress128DeCompress", "&DeCompress"},
      {0x42, "mnuX100Hybrid", "mnuX100HybridCompress", "&Compress", "mnuX100HybridDeCompress", "&DeCompress"},
      {0x45, "mnuSlidingWindow", "mnuSlidingWindowCompress", "&Compress", "mnuSlidingWindowDeCompress", "&DeCompress"},
      {0x46, "mnuCompVariableBit", "mnuCompVariableBitCompress", "&Compress", "mnuCompVariableBitDeCompress",
       "&DeCompress"},
      {0x02, "mnuShuffle", "mnuShuffleEncode", "&Encode", "mnuShuffleDecode", "&Decode"},
      {0x08, "mnuFlatter64Fix", "mnuFlatter64FixEncode", "&Encode", "mnuFlatter64FixDecode", "&Decode"},
      {0x0A, "mnuFlatter100Var", "mnuFlatter100VarEncode", "&Encode", "mnuFlatter100VarDecode", "&Decode"},
      {0x0B, "mnuFlatter128Fix", "mnuFlatter128FixEncode", "&Encode", "mnuFlatter128FixDecode", "&Decode"},
      {0x0C, "mnuFlatter128Var", "mnuFlatter128VarEncode", "&Encode", "mnuFlatter128VarDecode", "&Decode"},
      {0x0D, "mnuFlatter200", "mnuFlatter200Encode", "&Encode", "mnuFlatter200Decode", "&Decode"},
      {0x10, "mnuEliminator64Fix", "mnuEliminator64FixEncode", "&Encode", "mnuEliminator64FixDecode", "&Decode"},
      {0x11, "mnuEliminator128FixLow", "mnuEliminator128FixLowEncode", "&Encode", "mnuEliminator128FixLowDecode",
       "&Decode"},
      {0x12, "mnuEliminator128FixHigh", "mnuEliminator128FixHighEncode", "&Encode", "mnuEliminator128FixHighDecode",
       "&Decode"},
      {0x13, "mnuEliminator128X", "mnuEliminator128XEncode", "&Encode", "mnuEliminator128XDecode", "&Decode"},
      {0x14, "mnuEliminator200", "mnuEliminator200Encode", "&Encode", "mnuEliminator200Decode", "&Decode"},
      {0x04, "mnuSortSwap", "mnuSortSwapEncode", "&Encode", "mnuSortSwapDecode", "&Decode"},
      {0x52, "mnuSeparator", "mnuSeparatorEncode", "&Encode", "mnuSeparatorDecode", "&Decode"},
      {0x60, "mnuTransformTranspose", "mnuTransformTransposeEncode", "&Encode\u2026", "mnuTransformTransposeDecode",
       "&Decode"},
      {0x61, "mnuTransformDelta", "mnuTransformDeltaEncode", "&Encode\u2026", "mnuTransformDeltaDecode", "&Decode"},
      {0x62, "mnuTransformXor", "mnuTransformXorEncode", "&Encode\u2026", "mnuTransformXorDecode", "&Decode"},
      {0x63, "mnuTransformBitPlanes", "mnuTransformBitPlanesEncode", "&Encode\u2026", "mnuTransformBitPlanesDecode",
       "&Decode"},
      {0x64, "mnuTransformGrid", "mnuTransformGridEncode", "&Encode\u2026", "mnuTransformGridDecode", "&Decode"},
      {0x65, "mnuTransformBranchX86", "mnuTransformBranchX86Encode", "&Encode", "mnuTransformBranchX86Decode",
       "&Decode"},
      {0x66, "mnuTransformBranchArm64", "mnuTransformBranchArm64Encode", "&Encode", "mnuTransformBranchArm64Decode",
       "&Decode"},
  };
  ASSERT_EQ(MethodTable().size(), std::size(expected));
  for (const Names& names : expected) {
    const MethodRow* row = FindMethodByTypeByte(static_cast<std::uint8_t>(names.typeByte));
    ASSERT_NE(row, nullptr) << names.typeByte;
    EXPECT_EQ(row->menu.name, names.submenu);
    EXPECT_EQ(row->menu.encodeItem, names.encodeItem);
    EXPECT_EQ(row->menu.encodeCaption, names.encodeCaption);
    EXPECT_EQ(row->menu.decodeItem, names.decodeItem);
    EXPECT_EQ(row->menu.decodeCaption, names.decodeCaption);
  }
}

}  // namespace
