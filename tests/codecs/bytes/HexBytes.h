// Byte sequences written as hexadecimal text in the tests: "04 00 | 41" (bars and
// blanks are ignored).
#pragma once

#include <cctype>
#include <string_view>

#include "core/CodecTypes.h"

namespace zelvo::testing {

// Builds byte vectors for the tests from hex text, from one repeated value or by joining pieces,
// so that an expected payload can be spelled out field by field.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (const char ch : text) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    if (high < 0) {
      high = digit;
    } else {
      // Digits pair up across anything skipped, so "4 1" gives 41; a last digit without a partner
      // adds no byte.
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

inline Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace zelvo::testing
