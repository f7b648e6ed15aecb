#include "workbench/ByteFind.h"

#include <string.h>

#include <cctype>

namespace zelvo {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Bytes> Refuse(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return std::nullopt;
}

// The code points of UTF-8 text, or nothing where it is not UTF-8.
std::optional<std::u32string> CodePoints(const std::string& text) {
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > text.size() - i) return std::nullopt;
    char32_t point = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[n] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return std::nullopt;
    points.push_back(point);
    i += n;
  }
  return points;
}

}  // namespace

std::optional<Bytes> FindPattern(const std::string& text, FindEncoding encoding, std::string* error) {
  if (text.empty()) return Refuse(error, "The pattern is empty");
  Bytes bytes;
  switch (encoding) {
    case FindEncoding::Hex: {
      std::size_t i = 0;
      while (i < text.size() && text[i] == ' ') ++i;
      if (text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
      int high = -1;
      for (; i < text.size(); ++i) {
        if (text[i] == ' ') {
          if (high >= 0) return Refuse(error, "Hex bytes are pairs of digits");
          continue;
        }
        const int digit = HexDigit(text[i]);
        if (digit < 0) return Refuse(error, "Not a hex digit in the pattern");
        if (high < 0) {
          high = digit;
        } else {
          bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
          high = -1;
        }
      }
      if (high >= 0) return Refuse(error, "Hex bytes are pairs of digits");
      if (bytes.empty()) return Refuse(error, "The pattern is empty");
      return bytes;
    }
    case FindEncoding::Ascii:
      for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127) return Refuse(error, "Not ASCII text");
        bytes.push_back(static_cast<std::uint8_t>(c));
      }
      return bytes;
    case FindEncoding::Utf8:
      if (!CodePoints(text)) return Refuse(error, "Not UTF-8 text");
      return Bytes(text.begin(), text.end());
    case FindEncoding::Utf16Little:
    case FindEncoding::Utf16Big: {
      const auto points = CodePoints(text);
      if (!points) return Refuse(error, "Not UTF-8 text");
      const bool big = encoding == FindEncoding::Utf16Big;
      const auto unit = [&](char32_t u) {
        const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
        bytes.push_back(big ? hi : lo);
        bytes.push_back(big ? lo : hi);
      };
      for (const char32_t p : *points) {
        if (p < 0x10000) {
          unit(p);
        } else {
          unit(0xD800 + ((p - 0x10000) >> 10));
          unit(0xDC00 + ((p - 0x10000) & 0x3FF));
        }
      }
      return bytes;
    }
  }
  return Refuse(error, "Unknown encoding");
}

std::optional<std::size_t> FindNext(ByteSpan haystack, ByteSpan pattern, std::size_t from) {
  if (pattern.empty() || from > haystack.size() || pattern.size() > haystack.size() - from) return std::nullopt;
  const void* hit = memmem(haystack.data() + from, haystack.size() - from, pattern.data(), pattern.size());
  if (hit == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack.data());
}

std::optional<std::size_t> FindPrevious(ByteSpan haystack, ByteSpan pattern, std::size_t before) {
  if (pattern.empty() || pattern.size() > haystack.size()) return std::nullopt;
  // A match must start before `before` and end within the buffer.
  std::size_t end = std::min(before, haystack.size() - pattern.size() + 1);
  while (end > 0) {
    const void* hit = memrchr(haystack.data(), pattern[0], end);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack.data());
    if (memcmp(haystack.data() + at, pattern.data(), pattern.size()) == 0) return at;
    end = at;
  }
  return std::nullopt;
}

std::size_t MatchNumber(ByteSpan haystack, ByteSpan pattern, std::size_t offset) {
  std::size_t count = 0;
  std::size_t from = 0;
  while (const auto at = FindNext(haystack, pattern, from)) {
    if (*at >= offset) break;
    ++count;
    from = *at + pattern.size();
  }
  return count;
}

std::size_t CountMatches(ByteSpan haystack, ByteSpan pattern) {
  return MatchNumber(haystack, pattern, haystack.size());
}

}  // namespace zelvo
