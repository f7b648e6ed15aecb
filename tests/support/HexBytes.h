// Byte sequences in the tests written as hexadecimal text, "04 00 | 41" (bars
// and blanks are ignored), or as a list of numbers; and bytes shown as text in a
// failure message, "04 00 41 ".
#pragma once

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/CodecTypes.h"

namespace zelvo::testing {

inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (const char ch : text) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

// {0x03, 0x00, 0xFF}: a list of byte values, written as numbers.
inline Bytes Hex(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

inline std::string HexText(ByteSpan bytes) {
  std::string text;
  char digits[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  return text;
}

inline Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace zelvo::testing
