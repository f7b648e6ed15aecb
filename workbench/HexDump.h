// The text of a hex dump, as the Bytes view shows it and copies it: rows of
// sixteen bytes (or of the width the view is set to) with their offset, the
// bytes in hexadecimal and as characters.
//   00000010  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CodecTypes.h"

namespace zelvo {

// The rows of a dump: `RowBytes()` bytes to a row (16 unless the view is set
// to another width), their hex cells in groups of eight with one more blank
// between groups, and their characters after the hex part. At 16 bytes:
// eight offset digits, two blanks, 16 hex cells of three characters with one
// more blank after the eighth, one blank, 16 characters: 76 in all.
inline constexpr std::size_t kHexRowBytes = 16;
inline constexpr std::size_t kMinHexRowBytes = 1;
// The widest row: one of 1,024 bytes is already over 4,000 characters.
inline constexpr std::size_t kMaxHexRowBytes = 1024;

class HexRowLayout {
 public:
  // `rowBytes` is brought into [kMinHexRowBytes, kMaxHexRowBytes].
  constexpr explicit HexRowLayout(std::size_t rowBytes = kHexRowBytes)
      : rowBytes_(rowBytes < kMinHexRowBytes   ? kMinHexRowBytes
                  : rowBytes > kMaxHexRowBytes ? kMaxHexRowBytes
                                               : rowBytes) {}

  constexpr std::size_t RowBytes() const { return rowBytes_; }
  // The column of byte `i` (0 .. RowBytes() - 1) of a row in its hex part and
  // in its character part, for an offset of eight digits.
  constexpr int HexColumn(int i) const { return 10 + 3 * i + i / 8; }
  constexpr int CharColumn(int i) const { return HexColumn(static_cast<int>(rowBytes_) - 1) + 4 + i; }
  // Characters of a full row with an offset of eight digits.
  constexpr int Width() const { return CharColumn(static_cast<int>(rowBytes_)); }
  // The offset of the row that holds `offset`, rows starting at 0.
  constexpr std::size_t RowStart(std::size_t offset) const { return offset / rowBytes_ * rowBytes_; }
  constexpr bool operator==(const HexRowLayout&) const = default;

 private:
  std::size_t rowBytes_;
};

inline constexpr int kHexRowWidth = HexRowLayout().Width();
static_assert(kHexRowWidth == 76 && HexRowLayout().CharColumn(0) == 60);

// Printable ASCII as itself, every other byte as '.'.
constexpr char DisplayChar(std::uint8_t value) {
  return value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.';
}

// One row of at most layout.RowBytes() bytes; a short last row keeps its
// columns, padded with blanks to the full width.
std::string FormatHexRow(std::uint64_t offset, ByteSpan bytes, const HexRowLayout& layout = HexRowLayout());

// Bytes as hexadecimal pairs separated by blanks, sixteen to a line ("41 42 43").
std::string FormatHexBytes(ByteSpan bytes);

// An offset as a person types it: decimal ("1234", "1,234"), or hexadecimal with
// "0x", "$" or a trailing "h", or with the letters A to F in it ("4D2"). Blanks
// around it are ignored. Nothing for anything else or a value past 64 bits.
std::optional<std::uint64_t> ParseOffset(std::string_view text);

// The figures of a selection: how many distinct byte values it holds, its
// order-0 entropy in bits per byte (0 for an empty selection), its checksum
// word (as the CRC32 menu computes it) and its CRC-32 (as zlib and zip have it).
struct ByteFigures {
  int distinctValues = 0;
  double entropy = 0;
  std::uint32_t crcWord = 0;
  std::uint32_t crc32 = 0;
};
ByteFigures FiguresOf(ByteSpan bytes);

}  // namespace zelvo
