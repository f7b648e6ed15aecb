// The data inspector's values at a known offset, in both byte orders, its
// half-precision floats, and what it leaves out near the end of a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "workbench/DataInspector.h"

using namespace zelvo;

namespace {

std::map<std::string, InspectorLine> ByType(const std::vector<InspectorLine>& lines) {
  std::map<std::string, InspectorLine> out;
  for (const auto& line : lines) out[line.type] = line;
  return out;
}

TEST(DataInspector, IntegersAndFloatsInBothOrders) {
  // Offset 2: FF FE 3F 80 00 00 00 00 00 00, then 1.0 as float64 big-endian.
  const Bytes bytes = {0xAA, 0xBB, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const auto at = ByType(InspectAt(bytes, 2));
  ASSERT_EQ(at.size(), 11u);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"int8", "-1", "-1"},
      {"uint8", "255", "255"},
      {"int16", "-257", "-2"},  // FEFF, FFFE
      {"uint16", "65279", "65534"},
      {"int32", "-2143289601", "-114816"},  // 803FFEFF, FFFE3F80
      {"uint32", "2151677695", "4294852480"},
      {"int64", "2151677695", "-493130965057536"},
      {"uint64", "2151677695", "18446250942744494080"},
  };
  for (const auto& [type, little, big] : expected) {
    EXPECT_EQ(at.at(type).little, little) << type;
    EXPECT_EQ(at.at(type).big, big) << type;
  }
  // 3F 80 00 00 at offset 4: 1 as a big-endian float32.
  const auto one = ByType(InspectAt(bytes, 4));
  EXPECT_EQ(one.at("float32").big, "1");
  EXPECT_EQ(one.at("float32").little, "4.6006e-41");  // the shortest text that reads back
  EXPECT_EQ(one.at("float16").big, "1.875");          // 3F80
  // Past the end the wide values are absent in both orders; the narrow ones stay.
  const auto tail = ByType(InspectAt(bytes, 9));
  EXPECT_EQ(tail.at("uint8").little, "0");
  EXPECT_EQ(tail.at("uint16").big, "0");
  EXPECT_EQ(tail.at("uint32").little, "");
  EXPECT_EQ(tail.at("float64").big, "");
  EXPECT_EQ(ByType(InspectAt(bytes, 12)).at("uint8").little, "");
}

TEST(DataInspector, ValuesAgainstTheLanguagesOwnReads) {
  // Every width at every offset of a small buffer, read back with memcpy on
  // this (little-endian) machine and with the bytes reversed.
  Bytes bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t offset = 0; offset + 8 <= bytes.size(); ++offset) {
    std::uint64_t little = 0;
    std::memcpy(&little, bytes.data() + offset, 8);
    std::uint64_t big = 0;
    for (int i = 0; i < 8; ++i) big = big << 8 | bytes[offset + i];
    EXPECT_EQ(ReadUnsigned(bytes, offset, 8, ByteOrder::Little), little);
    EXPECT_EQ(ReadUnsigned(bytes, offset, 8, ByteOrder::Big), big);
    EXPECT_EQ(ReadUnsigned(bytes, offset, 4, ByteOrder::Little), little & 0xFFFFFFFF);
    EXPECT_EQ(ReadUnsigned(bytes, offset, 2, ByteOrder::Big), big >> 48);
    double asDouble = 0;
    std::memcpy(&asDouble, &little, 8);
    const auto lines = ByType(InspectAt(bytes, offset));
    if (!std::isnan(asDouble)) {
      EXPECT_EQ(std::stod(lines.at("float64").little), asDouble) << offset;
    }
  }
  EXPECT_EQ(ReadUnsigned(bytes, 33, 8, ByteOrder::Little), std::nullopt);
  EXPECT_EQ(ReadUnsigned(bytes, 50, 1, ByteOrder::Little), std::nullopt);
}

TEST(DataInspector, HalfPrecision) {
  const std::vector<std::pair<std::uint16_t, double>> cases = {{0x3C00, 1.0},
                                                               {0xC000, -2.0},
                                                               {0x7BFF, 65504.0},
                                                               {0x0001, std::ldexp(1.0, -24)},
                                                               {0x0400, std::ldexp(1.0, -14)},
                                                               {0x3555, 0.333251953125},
                                                               {0x8000, -0.0},
                                                               {0x7C00, std::numeric_limits<double>::infinity()}};
  for (const auto& [bits, value] : cases) EXPECT_EQ(HalfToDouble(bits), value) << bits;
  EXPECT_TRUE(std::signbit(HalfToDouble(0x8000)));
  EXPECT_TRUE(std::isnan(HalfToDouble(0x7E00)));
}

TEST(DataInspector, RecordsAndElements) {
  EXPECT_EQ(RecordPlaceOf(0, 0), std::nullopt);
  EXPECT_EQ(RecordPlaceOf(3, 12, 44), std::nullopt);
  const auto place = RecordPlaceOf(44 + 12 * 5 + 7, 12, 44);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->record, 5u);
  EXPECT_EQ(place->field, 7u);
  const Bytes bytes = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
  // Elements of two bytes after a one-byte header: offset 4 is in the element at 3.
  const auto element = ElementAt(bytes, 4, 2, ByteOrder::Big, 1);
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->start, 3u);
  EXPECT_EQ(element->value, 0x0304u);
  EXPECT_EQ(ElementAt(bytes, 5, 2, ByteOrder::Big, 1), std::nullopt);  // runs past the end
}

}  // namespace
