#include "workbench/DigitGrouping.h"

#include <cstdio>

namespace zelvo {

std::string GroupDigits(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string FormatLengthLabel(std::int32_t length, std::int32_t originalSize) {
  const double percent = originalSize > 0 ? 100.0 * static_cast<double>(length) / static_cast<double>(originalSize) : 0.0;
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.3f", percent);
  return "[" + GroupDigits(static_cast<std::size_t>(length)) + " = " + ratio + "%]";
}

}  // namespace zelvo
