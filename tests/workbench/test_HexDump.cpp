// Hex rows, typed offsets, the figures of a selection, and what the first bytes
// of a buffer are (format tag, CRC word in front of it).
#include <gtest/gtest.h>

#include <cstdio>

#include "core/ByteIO.h"
#include "workbench/BufferHead.h"
#include "workbench/CrcWord.h"
#include "workbench/HexDump.h"
#include "workbench/MethodTable.h"

using namespace zelvo;

namespace {

// The row written the plain way, one printf per field.
std::string PlainRow(std::uint64_t offset, const Bytes& bytes) {
  // Serves as the reference for FormatHexRow. With an offset of up to 8 digits a row has 76
  // characters: 10 for the offset and its two spaces, 48 for the hex columns, 1 for the middle
  // gap, 1 before the text and 16 for the text.
  char text[128];
  int n = std::snprintf(text, sizeof text, "%08llX  ", static_cast<unsigned long long>(offset));
  std::string row(text, static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < bytes.size()) {
      std::snprintf(text, sizeof text, "%02X ", bytes[i]);
      row += text;
    } else {
      row += "   ";
    }
    // The gap follows the eighth column even when that column is blank, so the text part starts at
    // the same place in short rows.
    if (i == 7) row += ' ';
  }
  row += ' ';
  for (std::size_t i = 0; i < 16; ++i)
    row += i < bytes.size() ? (bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '.') : ' ';
  return row;
}

TEST(HexDump, RowsAgainstPlainFormatter) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (std::size_t start = 0; start < 256; start += 16) {
    // The lengths cover a full row, one byte less, both sides of the middle gap, a single byte and
    // a row with no bytes.
    for (std::size_t length : {16u, 15u, 9u, 8u, 1u, 0u}) {
      const Bytes row(all.begin() + static_cast<long>(start),
                      all.begin() + static_cast<long>(std::min<std::size_t>(256, start + length)));
      // The factor spreads the offsets so that the last row, 240 * 0x1234567 = 4,581,298,320,
      // passes 32 bits. That row has a ninth offset digit and is one character wider than
      // kHexRowWidth; the others fit in eight digits.
      const std::uint64_t offset = start * 0x1234567ull;
      EXPECT_EQ(FormatHexRow(offset, row), PlainRow(offset, row)) << start << " " << length;
      EXPECT_EQ(FormatHexRow(offset, row).size(), static_cast<std::size_t>(kHexRowWidth) + (offset >> 32 != 0));
    }
  }
  EXPECT_EQ(FormatHexRow(0x10, Bytes{0x41, 0x00, 0x7E, 0x7F, 0x20}),
            "00000010  41 00 7E 7F 20" + std::string(36, ' ') + "A.~. " + std::string(11, ' '));
  // Past 32 bits the offset takes the digits it needs.
  EXPECT_EQ(FormatHexRow(0x123456789ull, Bytes{0xAB}).substr(0, 13), "123456789  AB");
  EXPECT_EQ(FormatHexBytes(Bytes{0x41, 0x0A, 0xFF}), "41 0A FF");
  // The line break comes between byte 16 and byte 17 and replaces the space there, so no line ends
  // in a blank.
  EXPECT_EQ(FormatHexBytes(Bytes(17, 0)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n00");
  EXPECT_EQ(FormatHexBytes(Bytes{}), "");
}

// At any width a row's cells stand where its layout says, in groups of eight,
// the characters after them; the width is kept within its bounds.
TEST(HexDump, RowsOfOtherWidths) {
  const struct {
    std::size_t asked, rowBytes;
    int width;  // 10 + 3n + (n - 1) / 8 + 1 + n
  } cases[] = {{1, 1, 15}, {8, 8, 43}, {12, 12, 60}, {16, 16, 76}, {32, 32, 142}, {403, 403, 1673},
               {0, 1, 15}, {5000, kMaxHexRowBytes, 10 + 3 * 1024 + 127 + 1 + 1024}};
  for (const auto& c : cases) {
    const HexRowLayout layout(c.asked);
    ASSERT_EQ(layout.RowBytes(), c.rowBytes) << c.asked;
    EXPECT_EQ(layout.Width(), c.width) << c.asked;
    Bytes bytes(c.rowBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i % 26);
    const std::string row = FormatHexRow(0x30, bytes, layout);
    ASSERT_EQ(row.size(), static_cast<std::size_t>(c.width));
    std::string expected = "00000030  ";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char cell[4];
      std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
      expected += cell;
      if (i % 8 == 7 && i + 1 < bytes.size()) expected += ' ';
    }
    expected += ' ';
    for (const std::uint8_t b : bytes) expected += static_cast<char>(b);
    EXPECT_EQ(row, expected) << c.asked;
    for (int i = 0; i < static_cast<int>(c.rowBytes); ++i) {
      EXPECT_EQ(row.substr(static_cast<std::size_t>(layout.HexColumn(i)), 2),
                expected.substr(10 + 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(i / 8), 2));
      EXPECT_EQ(row[static_cast<std::size_t>(layout.CharColumn(i))], static_cast<char>(bytes[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(layout.RowStart(c.rowBytes * 7 + c.rowBytes / 2), c.rowBytes * 7);
  }
  // A short last row keeps the columns of its width.
  EXPECT_EQ(FormatHexRow(0, Bytes{0x41}, HexRowLayout(12)), "00000000  41" + std::string(36, ' ') + "A" + std::string(11, ' '));
}

TEST(HexDump, ParseOffset) {
  // Plain digits are decimal, while a prefix, a trailing h or a hex letter makes the number
  // hexadecimal: 1234 and 4D2 are the same offset. Commas are accepted in decimal numbers only, so
  // 1,2F is refused. A value past 64 bits gives no result instead of wrapping round to a small
  // offset.
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"1234", 1234},
      {" 1,234 ", 1234},
      {"0x4D2", 0x4D2},
      {"0X4d2", 0x4D2},
      {"$10", 16},
      {"10h", 16},
      {"4D2", 0x4D2},
      {"ff", 255},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"12g", std::nullopt},
      {"-5", std::nullopt},
      {"1,2F", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"0x10000000000000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOffset(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexDump, FiguresOfASelection) {
  EXPECT_EQ(FiguresOf(Bytes{}).distinctValues, 0);
  EXPECT_DOUBLE_EQ(FiguresOf(Bytes{}).entropy, 0);
  EXPECT_DOUBLE_EQ(FiguresOf(Bytes(100, 7)).entropy, 0);
  EXPECT_DOUBLE_EQ(FiguresOf(Bytes{1, 2, 1, 2}).entropy, 1);
  Bytes all(512);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(FiguresOf(all).distinctValues, 256);
  EXPECT_NEAR(FiguresOf(all).entropy, 8, 1e-12);
  EXPECT_NEAR(FiguresOf(Bytes{1, 1, 1, 2}).entropy, 0.8112781244591328, 1e-12);
  // The CRC-32 of "123456789" is the check value every CRC-32 states.
  const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(FiguresOf(check).crc32, 0xCBF43926u);
  EXPECT_EQ(FiguresOf(check).crcWord, GetCRC(check));
  EXPECT_EQ(FiguresOf(Bytes{}).crc32, 0u);
}

TEST(BufferHead, TagAndCrcWord) {
  const Bytes rle = {0x01, 0x5A, 0x4C, 0x56, 0x10, 0x20};
  BufferHead head = RecognizeHead(rle);
  ASSERT_NE(head.method, nullptr);
  EXPECT_EQ(head.method->typeByte, 0x01);
  EXPECT_FALSE(head.crcWord);
  EXPECT_EQ(head.Legend(), "format tag 01 5A 4C 56: " + std::string(head.method->methodName));
  EXPECT_EQ(head.FieldAt(0), BufferHead::Field::Tag);
  EXPECT_EQ(head.FieldAt(3), BufferHead::Field::Tag);
  EXPECT_EQ(head.FieldAt(4), BufferHead::Field::Data);

  // The CRC word in front, as the Add command puts it.
  const Bytes withWord = AddCRC(rle);
  head = RecognizeHead(withWord);
  ASSERT_NE(head.method, nullptr);
  EXPECT_TRUE(head.crcWord);
  EXPECT_EQ(head.tagOffset, 4u);
  EXPECT_EQ(head.crcValue, GetCRC(rle));
  EXPECT_EQ(head.Legend(),
            "CRC word " + CRCHex(GetCRC(rle)) + ", format tag 01 5A 4C 56: " + std::string(head.method->methodName));
  EXPECT_EQ(head.FieldAt(0), BufferHead::Field::CrcWord);
  EXPECT_EQ(head.FieldAt(4), BufferHead::Field::Tag);
  EXPECT_EQ(head.FieldAt(8), BufferHead::Field::Data);

  // Every method of the table is named by its tag.
  for (const MethodRow& row : MethodTable()) {
    Bytes tagged = {row.typeByte, 0x5A, 0x4C, 0x56};
    EXPECT_EQ(RecognizeHead(tagged).method, &row);
  }

  // Not a tag: the letters first, an unknown type byte, too short, a word whose
  // checksum is wrong, a bare word with no data behind it.
  Bytes damaged = withWord;
  damaged[0] ^= 1;
  for (const Bytes& bytes : {Bytes{0x5A, 0x4C, 0x56, 0x01}, Bytes{0x99, 0x5A, 0x4C, 0x56}, Bytes{0x01, 0x5A, 0x4C},
                             damaged, Bytes(4, 0)}) {
    head = RecognizeHead(bytes);
    EXPECT_EQ(head.method, nullptr);
    EXPECT_FALSE(head.crcWord);
    EXPECT_EQ(head.Legend(), "");
    EXPECT_EQ(head.FieldAt(0), BufferHead::Field::Data);
  }

  // A correct word in front of untagged data is named all the same, as CRC32
  // Check sees it: five data bytes, and zeros (whose checksum is 0).
  const Bytes plain = {1, 2, 3, 4, 5};
  for (const Bytes& bytes : {AddCRC(plain), Bytes(5, 0), Bytes(8, 0)}) {
    head = RecognizeHead(bytes);
    EXPECT_EQ(head.method, nullptr);
    EXPECT_TRUE(head.crcWord);
    EXPECT_EQ(head.crcValue, ReadLE32(bytes, 0));
    EXPECT_EQ(head.Legend(), "CRC word " + CRCHex(head.crcValue) + ", no format tag");
    EXPECT_EQ(head.FieldAt(3), BufferHead::Field::CrcWord);
    EXPECT_EQ(head.FieldAt(4), BufferHead::Field::Data);
  }
  EXPECT_EQ(RecognizeHead(AddCRC(plain)).crcValue, GetCRC(plain));
}

}  // namespace
