// The text of a hex dump, as the Bytes view shows it and copies it: rows of
// sixteen bytes with their offset, the bytes in hexadecimal and as characters.
//   00000010  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kHexRowBytes = 16;
// Characters of a full row: eight offset digits, two blanks, 16 hex cells of
// three characters with one more blank after the eighth, one blank, 16 characters.
inline constexpr int kHexRowWidth = 76;

// The column of byte `i` (0..15) of a row in its hex part and its character part.
constexpr int HexColumn(int i) { return 10 + 3 * i + (i >= 8 ? 1 : 0); }
constexpr int CharColumn(int i) { return 60 + i; }

// Printable ASCII as itself, every other byte as '.'.
constexpr char DisplayChar(std::uint8_t value) {
  return value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.';
}

// One row of at most 16 bytes; a short last row keeps its columns, padded with
// blanks to the full width.
std::string FormatHexRow(std::uint64_t offset, ByteSpan bytes);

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
