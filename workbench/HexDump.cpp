#include "workbench/HexDump.h"

#include <algorithm>

#include <zlib.h>

#include "workbench/ContentStatistics.h"
#include "workbench/CrcWord.h"

namespace zelvo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void PutHex(std::string& out, std::size_t at, std::uint8_t value) {
  out[at] = kHexDigits[value >> 4];
  out[at + 1] = kHexDigits[value & 0xF];
}

std::optional<std::uint64_t> ParseDigits(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  bool any = false;
  for (const char c : digits) {
    // Commas are skipped wherever they stand in a decimal number; `any` later rejects text made of
    // commas alone.
    if (base == 10 && c == ',') continue;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tests before multiplying, so that value * base + digit can not wrap past 64 bits.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatHexRow(std::uint64_t offset, ByteSpan bytes, const HexRowLayout& layout) {
  // Offsets below 2^32 take eight digits; a larger one takes the digits it needs
  // and moves the rest of the row along.
  int digits = 8;
  while (digits < 16 && (offset >> (4 * digits)) != 0) ++digits;
  const std::size_t shift = static_cast<std::size_t>(digits - 8);
  std::string row(static_cast<std::size_t>(layout.Width()) + shift, ' ');
  for (int d = 0; d < digits; ++d)
    row[static_cast<std::size_t>(digits - 1 - d)] = kHexDigits[(offset >> (4 * d)) & 0xF];
  const std::size_t count = std::min(bytes.size(), layout.RowBytes());
  for (std::size_t i = 0; i < count; ++i) {
    PutHex(row, shift + static_cast<std::size_t>(layout.HexColumn(static_cast<int>(i))), bytes[i]);
    row[shift + static_cast<std::size_t>(layout.CharColumn(static_cast<int>(i)))] = DisplayChar(bytes[i]);
  }
  return row;
}

std::string FormatHexBytes(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes before each byte but the first, so the text has none at its end.
    if (i > 0) out += i % kHexRowBytes == 0 ? '\n' : ' ';
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0xF];
  }
  return out;
}

std::optional<std::uint64_t> ParseOffset(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseDigits(text.substr(2), 16);
  if (text.size() > 1 && text[0] == '$') return ParseDigits(text.substr(1), 16);
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
    return ParseDigits(text.substr(0, text.size() - 1), 16);
  // Decimal is tried first, so "10" means ten and "1F" falls through to hexadecimal. A decimal too
  // large for 64 bits has at least 20 significant digits and overflows as hexadecimal too, so it
  // is not misread.
  if (auto decimal = ParseDigits(text, 10)) return decimal;
  // Grouping commas belong to decimal numbers only.
  if (text.find(',') != std::string_view::npos) return std::nullopt;
  return ParseDigits(text, 16);
}

ByteFigures FiguresOf(ByteSpan bytes) {
  const ContentStatistics stats = CountContentFrequency(bytes);
  ByteFigures figures;
  figures.distinctValues =
      static_cast<int>(std::count_if(stats.counts.begin(), stats.counts.end(), [](std::int32_t c) { return c > 0; }));
  figures.entropy = OrderZeroEntropy(stats);
  figures.crcWord = GetCRC(bytes);
  // zlib takes lengths as uInt: a longer selection is fed in parts.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    at += n;
  }
  figures.crc32 = static_cast<std::uint32_t>(crc);
  return figures;
}

}  // namespace zelvo
